// SPDX-License-Identifier: MIT
// The reports of files checked at the same time, written in the order of
// the files: the oldest file still open writes straight through (and its
// text is flushed at once, so that its reports appear as they are made); a
// later file's text is kept only until its turn, in memory up to
// kept_in_memory bytes, and past them in a temporary file: however long
// the reports waiting, the memory they take is bounded.
#ifndef ELFHASH_TOOLS_COMMAND_ORDERED_OUTPUT_HPP
#define ELFHASH_TOOLS_COMMAND_ORDERED_OUTPUT_HPP

#include "printer.hpp"
#include "spill_file.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elfhash::cli {

class ordered_output {
public:
    // One file's place in the order.
    class place final : public sink {
    public:
        explicit place(ordered_output &owner) : owner_(owner) {}
        void out(std::string_view text) override { owner_.write(*this, false, text); }
        void err(std::string_view text) override { owner_.write(*this, true, text); }

    private:
        friend ordered_output;
        ordered_output &owner_;
        std::vector<std::pair<bool, std::string>> kept_; // to standard error?, text
        std::size_t kept_bytes_ = 0;
        std::unique_ptr<spill_file> spilled_; // what came after kept_
        bool closed_ = false;
        std::string replaced_; // the file, if the run replaced it
        bool lost_ = false;    // some of its text did not reach the output
    };

    static constexpr std::size_t kept_in_memory = 64 << 10;

    // Writes to final, which may throw.
    explicit ordered_output(sink &final) : final_(final) {}

    // A place for the next file, once fewer than window places are open;
    // rethrows what made the output fail.
    place &open(std::size_t window);
    // The file is done: its text, and that of the done files after it, goes out.
    void close(place &p);
    // Stops all output, for open(), close_all() and the main thread to rethrow e.
    void fail(std::exception_ptr e);
    // Waits until every place is closed; rethrows what made the output fail.
    void close_all();

    // The file of p, named file, was replaced: its text is all that says
    // so, and unreported() names it if the text does not all reach the
    // output.
    void replaced(place &p, std::string file);
    // Once the output failed and every worker is done: the files replaced
    // whose text did not all reach the output, in their order.  For that
    // to be known, final_ must write its text out at each flush.
    std::vector<std::string> unreported();

private:
    void write(place &p, bool to_stderr, std::string_view text);
    void keep(place &p, bool to_stderr, std::string_view text);
    // Writes out what p kept, and forgets it.
    void emit_kept(place &p);
    void emit(bool to_stderr, std::string_view text);
    // fail(), with the lock held.
    void stop(std::exception_ptr e);

    sink &final_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<place> places_; // open ones, oldest first; references stay valid
    std::exception_ptr failure_;
};

} // namespace elfhash::cli

#endif
