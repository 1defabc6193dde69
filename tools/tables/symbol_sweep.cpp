// SPDX-License-Identifier: MIT
#include "symbol_sweep.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace elfhash::cli {

void table_report::count_chain(std::size_t length)
{
    if (length >= chain_lengths.size())
        chain_lengths.resize(length + 1, 0);
    ++chain_lengths[length];
    longest_chain = std::max(longest_chain, length);
}

namespace {

// The walk's outcome, which the chunks wait for before they apply the
// rule: set once, whether the walk ended or failed.  Nothing in it
// allocates, so that a walk that failed for want of memory can still tell
// the chunks, and they can end.
class walk_gate {
public:
    void open(bool walked) noexcept
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_ = walked ? state::walked : state::failed;
        }
        opened_.notify_all();
    }
    // Whether the walk ended rather than failed.
    bool wait() noexcept
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return state_ != state::waiting; });
        return state_ == state::walked;
    }
    bool is_open() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return state_ != state::waiting;
    }

private:
    enum class state { waiting, walked, failed };
    std::mutex mutex_;
    std::condition_variable opened_;
    state state_ = state::waiting;
};

// Opens the gate as failed unless it was opened: declared after the chunks'
// futures, it goes first when anything throws, so that a chunk waiting for
// the walk ends before its future waits for it.
struct gate_guard {
    walk_gate &gate;
    ~gate_guard()
    {
        if (!gate.is_open())
            gate.open(false);
    }
};

} // namespace

void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget, table_report &r)
{
    // Chunks big enough that a thread is worth starting.
    constexpr std::size_t least = 4096;
    const std::size_t n = symbols.size();
    const std::size_t chunks = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), n / least), 1, 8);
    // The names are hashed while this thread walks the buckets; the rule
    // is applied once the walk is done.
    walk_gate walked;
    auto check = [&symbols, &rule, &budget, &walked](std::size_t lo, std::size_t hi) {
        name_hashes names(symbols, rule.hash, budget);
        // Only the hashes are kept; the wanted test is cheap to repeat.
        std::vector<std::uint32_t> hashes;
        for (std::size_t i = lo; i < hi; ++i)
            if (rule.wanted(symbols, i))
                hashes.push_back(names.hash(i));
        names.settle();
        table_report part;
        if (!walked.wait())
            return part; // the walk's error is the one thrown
        part.symbols_checked = hashes.size();
        auto h = hashes.begin();
        for (std::size_t i = lo; i < hi; ++i) {
            if (!rule.wanted(symbols, i))
                continue;
            std::uint64_t b = *h % rule.buckets;
            if (std::optional<miss_reason> reason = rule.miss(i, *h, b))
                part.unreachable.push_back({i, names.name(i), symbols.versions().of(i),
                                            symbols.shndx(i) != 0, *h, b, *reason});
            ++h;
        }
        return part;
    };
    std::vector<std::future<table_report>> parts;
    parts.reserve(chunks);
    gate_guard guard{walked};
    // A table of one chunk is checked on this thread after its walk: a
    // thread of its own would cost more than it saves.
    const auto launch = chunks == 1 ? std::launch::deferred : std::launch::async;
    for (std::size_t k = 0; k < chunks; ++k) {
        // Each chunk has its own copy of check, which outlives this frame's.
        const std::size_t lo = n * k / chunks, hi = n * (k + 1) / chunks;
        try {
            parts.push_back(std::async(launch, check, lo, hi));
        } catch (const std::system_error &) { // no thread to be had: after the walk, then
            parts.push_back(std::async(std::launch::deferred, check, lo, hi));
        }
    }
    // A malformed table is reported as such before any bad name: the
    // chunks learn of it once their names are hashed, and end.
    walk();
    walked.open(true);
    // The parts' records are copied once, into room made for them all, so
    // that a table whose symbols are all unreachable costs them twice at
    // most (once, if it has one part).
    std::vector<table_report> got;
    got.reserve(parts.size());
    std::size_t unreachable = 0;
    for (auto &f : parts) {
        got.push_back(f.get());
        r.symbols_checked += got.back().symbols_checked;
        unreachable += got.back().unreachable.size();
    }
    if (got.size() == 1) {
        r.unreachable = std::move(got.front().unreachable);
        return;
    }
    r.unreachable.reserve(unreachable);
    for (table_report &p : got) {
        r.unreachable.insert(r.unreachable.end(), p.unreachable.begin(), p.unreachable.end());
        std::vector<unreachable_symbol>().swap(p.unreachable);
    }
}

} // namespace elfhash::cli
