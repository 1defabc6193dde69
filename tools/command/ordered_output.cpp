// SPDX-License-Identifier: MIT
#include "ordered_output.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace elfhash::cli {

ordered_output::place &ordered_output::open(std::size_t window)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || places_.size() < window; });
    if (failure_)
        std::rethrow_exception(failure_);
    return places_.emplace_back(*this);
}

void ordered_output::write(place &p, bool to_stderr, std::string_view text)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_) {
        p.lost_ = true;
        return;
    }
    try {
        if (&p != &places_.front()) {
            keep(p, to_stderr, text);
            return;
        }
        emit(to_stderr, text);
        final_.flush();
    } catch (...) {
        p.lost_ = true;
        stop(std::current_exception());
        throw;
    }
}

// In the spill file, each text is a record: the stream (a byte, 1 for
// standard error), the text's length (8 bytes, in the host's order), the text.
void ordered_output::keep(place &p, bool to_stderr, std::string_view text)
{
    // Once a place has spilled, even text that would fit goes to the file, since memory is
    // replayed first. With 65,000 bytes kept, a text of 1,000 passes 65,536 and starts the file.
    if (!p.spilled_ && p.kept_bytes_ + text.size() <= kept_in_memory) {
        if (p.kept_.empty() || p.kept_.back().first != to_stderr)
            p.kept_.emplace_back(to_stderr, std::string());
        p.kept_.back().second += text;
        p.kept_bytes_ += text.size();
        return;
    }
    if (!p.spilled_)
        p.spilled_ = std::make_unique<spill_file>();
    char header[1 + sizeof(std::uint64_t)];
    header[0] = to_stderr ? 1 : 0;
    const std::uint64_t length = text.size();
    std::memcpy(header + 1, &length, sizeof length);
    p.spilled_->append({header, sizeof header});
    p.spilled_->append(text);
}

void ordered_output::emit_kept(place &p)
{
    for (const auto &[to_stderr, text] : p.kept_)
        emit(to_stderr, text);
    p.kept_.clear();
    p.kept_bytes_ = 0;
    if (!p.spilled_)
        return;
    // The records, read back in pieces: a header may straddle two.
    char header[1 + sizeof(std::uint64_t)];
    std::size_t have = 0;    // bytes of the header read
    std::uint64_t left = 0;  // of the text after it
    p.spilled_->replay([&](std::string_view piece) {
        while (!piece.empty()) {
            // If a piece ends 4 bytes into the 9-byte header, the next one supplies the other 5.
            if (left == 0 && have < sizeof header) {
                std::size_t n = std::min(sizeof header - have, piece.size());
                std::memcpy(header + have, piece.data(), n);
                have += n;
                piece.remove_prefix(n);
                if (have == sizeof header)
                    std::memcpy(&left, header + 1, sizeof left);
                continue;
            }
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
            emit(header[0] != 0, piece.substr(0, n));
            piece.remove_prefix(n);
            // An empty text ends here too, with n zero.
            if ((left -= n) == 0)
                have = 0;
        }
    });
    p.spilled_.reset();
}

void ordered_output::close(place &p)
{
    std::unique_lock<std::mutex> lock(mutex_);
    p.closed_ = true;
    if (failure_ || &p != &places_.front())
        return;
    while (!places_.empty() && places_.front().closed_) {
        places_.pop_front();
        if (places_.empty())
            break;
        // Each file's text written out before the next one's, so that a
        // failure is known to be whose.
        place &next = places_.front();
        try {
            emit_kept(next);
            final_.flush();
        } catch (...) {
            next.lost_ = true;
            stop(std::current_exception());
            throw;
        }
    }
    changed_.notify_all();
}

void ordered_output::fail(std::exception_ptr e)
{
    std::unique_lock<std::mutex> lock(mutex_);
    stop(e);
}

// At once, under the lock that the write which failed holds: no other
// file's text goes out after it, and what was lost stays lost.
void ordered_output::stop(std::exception_ptr e)
{
    if (!failure_)
        failure_ = e;
    changed_.notify_all();
}

void ordered_output::close_all()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || places_.empty(); });
    if (failure_)
        std::rethrow_exception(failure_);
}

void ordered_output::replaced(place &p, std::string file)
{
    std::unique_lock<std::mutex> lock(mutex_);
    p.replaced_ = std::move(file);
}

std::vector<std::string> ordered_output::unreported()
{
    std::unique_lock<std::mutex> lock(mutex_);
    std::vector<std::string> files;
    // A place still open when the output failed wrote what it did not
    // keep; what it kept is lost.
    for (const place &p : places_)
        if (!p.replaced_.empty() && (p.lost_ || !p.kept_.empty() || p.spilled_))
            files.push_back(p.replaced_);
    return files;
}

void ordered_output::emit(bool to_stderr, std::string_view text)
{
    if (to_stderr)
        final_.err(text);
    else
        final_.out(text);
}

} // namespace elfhash::cli
