// SPDX-License-Identifier: MIT
#include "ordered_output.hpp"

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
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_)
        return;
    if (&p != &places_.front()) {
        if (p.kept_.empty() || p.kept_.back().first != to_stderr)
            p.kept_.emplace_back(to_stderr, std::string());
        p.kept_.back().second += text;
        return;
    }
    emit(to_stderr, text);
    final_.flush();
}

void ordered_output::close(place &p)
{
    std::lock_guard<std::mutex> lock(mutex_);
    p.closed_ = true;
    if (failure_ || &p != &places_.front())
        return;
    while (!places_.empty() && places_.front().closed_) {
        places_.pop_front();
        if (places_.empty())
            break;
        for (const auto &[to_stderr, text] : places_.front().kept_)
            emit(to_stderr, text);
        places_.front().kept_.clear();
    }
    final_.flush();
    changed_.notify_all();
}

void ordered_output::fail(std::exception_ptr e)
{
    std::lock_guard<std::mutex> lock(mutex_);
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

void ordered_output::emit(bool to_stderr, std::string_view text)
{
    if (to_stderr)
        final_.err(text);
    else
        final_.out(text);
}

} // namespace elfhash::cli
