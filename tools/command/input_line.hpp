// SPDX-License-Identifier: MIT
// The lines of standard input that name mode hashes, read as they are
// hashed: the hash needs no byte twice, so a line of any length costs the
// same memory.  Only the first bytes are kept, as many as the printing
// shows; a carriage return just before the newline (or the end of the
// input) is not part of the line.
#ifndef ELFHASH_TOOLS_COMMAND_INPUT_LINE_HPP
#define ELFHASH_TOOLS_COMMAND_INPUT_LINE_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace elfhash::cli {

// for (input_line line(keep); line.start();) { h = hash_bytes(next); line.finish(); ... }
class input_line {
public:
    // Keeps the first `keep` bytes of each line.
    explicit input_line(std::size_t keep) : keep_(keep) { kept_.reserve(keep); }

    // Starts the next line; false at the end of the input.  Throws
    // input_error if standard input cannot be read.
    bool start();

    // The line's bytes in the protocol of elfhash::detail::hash_bytes: 1 to
    // 255, then 0 at the line's end or at a zero byte in it, where a C
    // string ends too.
    std::uint32_t next()
    {
        int c = byte();
        return c < 0 ? 0 : static_cast<std::uint32_t>(c);
    }

    // Reads what next() left of the line, through its newline.  Throws
    // input_error if standard input cannot be read.
    void finish();

    // The line's first bytes, and its length.
    std::string_view kept() const { return kept_; }
    std::size_t length() const { return length_; }

private:
    static constexpr int end_of_line = -1;

    // The line's next byte, or end_of_line.
    int byte()
    {
        if (ended_)
            return end_of_line;
        int c = raw();
        if (c == '\r') { // the line's last byte, unless more follows
            int after = raw();
            if (after == '\n' || after == EOF)
                c = after;
            else
                held_ = after;
        }
        if (c == '\n' || c == EOF) {
            ended_ = true;
            return end_of_line;
        }
        if (kept_.size() < keep_)
            kept_ += static_cast<char>(c);
        ++length_;
        return c;
    }
    int raw()
    {
        int c = held_;
        if (c == none)
            return getc_unlocked(stdin);
        held_ = none;
        return c;
    }

    static constexpr int none = -2;
    int held_ = none; // read, not yet taken: after a carriage return, or by start()
    bool ended_ = false;
    std::size_t keep_;
    std::string kept_;
    std::size_t length_ = 0;
};

} // namespace elfhash::cli

#endif
