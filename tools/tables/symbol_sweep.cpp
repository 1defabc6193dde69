// SPDX-License-Identifier: MIT
#include "symbol_sweep.hpp"

#include <algorithm>
#include <future>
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

// What a chunk of the symbols gives: its report, and the symbols
// `compared` accepts in it that the walk meets, with their hashes.
struct chunk {
    table_report part;
    std::vector<std::pair<std::size_t, std::uint32_t>> met;
};

// Adds to r.met those of the met symbols whose hash another met symbol has
// too, or may have: few, as most names have a hash of their own, and only
// they can be of one name.  Two passes over a bitmap of the hashes, in time
// linear in the number of symbols; hashes that share a slot of it only add
// to the symbols the loader's rule then sorts.
void add_shared_hashes(const sweep_rule &rule, const std::vector<chunk> &chunks, table_report &r)
{
    std::size_t met = 0;
    for (const chunk &c : chunks)
        met += c.met.size();
    // Of 2^bits slots, at least 32 for each symbol; a slot is the high bits of
    // the hash times 2^64 / phi, which all of the hash's bits make (the low
    // bits of an ELF hash are mostly those of a name's last letters).
    unsigned bits = 6;
    while ((std::size_t{1} << bits) < 32 * met)
        ++bits;
    const std::size_t slots = std::size_t{1} << bits;
    std::vector<std::uint64_t> once(slots / 64), twice(slots / 64);
    auto slot = [&](std::uint32_t h) {
        return static_cast<std::size_t>((h * std::uint64_t{0x9e3779b97f4a7c15}) >> (64 - bits));
    };
    for (const chunk &c : chunks) {
        for (const auto &[i, h] : c.met) {
            const std::size_t s = slot(h);
            const std::uint64_t bit = std::uint64_t{1} << (s % 64);
            twice[s / 64] |= once[s / 64] & bit;
            once[s / 64] |= bit;
        }
    }
    for (const chunk &c : chunks) {
        for (const auto &[i, h] : c.met) {
            const std::size_t s = slot(h);
            if ((twice[s / 64] >> (s % 64) & 1) != 0)
                r.met.push_back({i, h, rule.order(i)});
        }
    }
}

} // namespace

void sweep_symbols(const symbol_table &symbols, const sweep_rule &rule,
                   const std::function<void()> &walk, work_budget &budget, table_report &r)
{
    // Chunks big enough that a thread is worth starting.
    constexpr std::size_t least = 4096;
    const std::size_t n = symbols.size();
    const std::size_t chunks = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), n / least), 1, 8);
    std::vector<std::future<chunk>> parts;
    parts.reserve(chunks);
    // The names are hashed while this thread walks the buckets; the rule
    // is applied once the walk is done.  Declared after parts, the promise
    // goes first when anything throws: a chunk still waiting for the walk
    // is told it will not come (broken_promise) before its future waits
    // for the chunk to end.
    std::promise<void> walked;
    auto check = [&symbols, &rule, &budget, walk_done = walked.get_future().share()](
                     std::size_t lo, std::size_t hi) {
        name_hashes names(symbols, rule.hash, budget);
        // Only the hashes are kept; the tests of symbols are cheap to repeat.
        std::vector<std::uint32_t> hashes;
        for (std::size_t i = lo; i < hi; ++i)
            if (rule.symbols.compared(symbols, i))
                hashes.push_back(names.hash(i));
        names.settle();
        walk_done.get();
        chunk c;
        c.met.reserve(hashes.size());
        auto h = hashes.begin();
        for (std::size_t i = lo; i < hi; ++i) {
            if (!rule.symbols.compared(symbols, i))
                continue;
            std::uint64_t b = *h % rule.buckets;
            std::optional<miss_reason> reason = rule.miss(i, *h, b);
            if (!reason)
                c.met.emplace_back(i, *h);
            if (rule.symbols.wanted(symbols, i)) {
                ++c.part.symbols_checked;
                if (reason)
                    c.part.unreachable.push_back({i, names.name(i), symbols.versions().of(i),
                                                  symbols.shndx(i) != 0, *h, b, *reason});
            }
            ++h;
        }
        return c;
    };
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
    try {
        walk();
    } catch (...) {
        walked.set_exception(std::current_exception());
        throw;
    }
    walked.set_value();
    std::vector<chunk> done;
    done.reserve(chunks);
    for (auto &f : parts) {
        done.push_back(f.get());
        const table_report &p = done.back().part;
        r.symbols_checked += p.symbols_checked;
        r.unreachable.insert(r.unreachable.end(), p.unreachable.begin(), p.unreachable.end());
    }
    add_shared_hashes(rule, done, r);
}

} // namespace elfhash::cli
