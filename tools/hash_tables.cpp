// SPDX-License-Identifier: MIT
#include "hash_table.hpp"

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

namespace elfcheck {

namespace {

struct kind {
    std::uint32_t section_type;
    std::unique_ptr<hash_table> (*open)(const elf_file &, const section &, const symbol_table &);
};
constexpr kind kinds[] = {
    {sht_hash, open_sysv_table},
    {sht_gnu_hash, open_gnu_table},
};

const kind *kind_of(const section &s)
{
    for (const kind &k : kinds)
        if (k.section_type == s.type)
            return &k;
    return nullptr;
}

// A table's bytes are its alone: two tables over the same words would let
// a crafted file cost its size in work once per table.
void require_disjoint(std::vector<section> tables)
{
    tables.erase(std::remove_if(tables.begin(), tables.end(),
                                [](const section &s) { return s.size == 0; }),
                 tables.end());
    std::sort(tables.begin(), tables.end(),
              [](const section &a, const section &b) {
                  return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
              });
    // The table reaching furthest so far is the one a later table can overlap.
    const section *reach = nullptr;
    for (const section &s : tables) {
        if (reach && s.offset < reach->offset + reach->size) {
            const section &first = reach->index < s.index ? *reach : s;
            const section &second = reach->index < s.index ? s : *reach;
            throw elf_error("the hash tables in " + section_label(first) + " and " +
                            section_label(second) + " overlap");
        }
        if (!reach || s.offset + s.size > reach->offset + reach->size)
            reach = &s;
    }
}

} // namespace

std::uint32_t check_names::hash(std::size_t symbol)
{
    // Symbols are asked for in order, but their names lie all over the
    // string table (GNU tables sort symbols by bucket): fetching a later
    // symbol's name now hides the cache misses that would dominate.
    constexpr std::size_t ahead = 8;
    if (symbol + ahead < symbols_.size())
        symbols_.prefetch_name(symbol + ahead);
    const char *name = symbols_.name(symbol); // checks the offset
    if (strnlen(name, short_name) < short_name)
        return hash_(name);
    long_name &known = long_name_at(symbols_.name_offset(symbol), name);
    if (!known.hashed) {
        known.hash = hash_(name);
        known.hashed = true;
    }
    return known.hash;
}

std::string_view check_names::name(std::size_t symbol)
{
    const char *name = symbols_.name(symbol);
    std::size_t n = strnlen(name, short_name);
    if (n < short_name)
        return {name, n};
    return {name, long_name_at(symbols_.name_offset(symbol), name).length};
}

check_names::long_name &check_names::long_name_at(std::uint32_t offset, const char *name)
{
    auto known = long_names_.try_emplace(offset, long_name{0, 0, false});
    if (known.second)
        known.first->second.length = std::strlen(name);
    return known.first->second;
}

void bucket_marks::reach(std::size_t symbol, std::uint64_t bucket)
{
    if (from_[symbol] == bucket + 1)
        throw elf_error(where_ + ": the chain of bucket " + str(bucket) + " loops back to symbol " +
                        str(symbol));
    if (from_[symbol] != 0)
        throw elf_error(where_ + ": symbol " + str(symbol) + " is reached from bucket " +
                        str(from_[symbol] - 1) + " and from bucket " + str(bucket));
    from_[symbol] = bucket + 1;
}

void table_report::count_chain(std::size_t length)
{
    if (length >= chain_lengths.size())
        chain_lengths.resize(length + 1, 0);
    ++chain_lengths[length];
    longest_chain = std::max(longest_chain, length);
}

hash_tables::hash_tables(const elf_file &file)
{
    std::vector<section> tables;
    for (std::size_t i = 0; i < file.section_count(); ++i) {
        section s = file.section_at(i);
        if (!kind_of(s))
            continue;
        file.contents(s); // inside the file, so that offset + size cannot overflow
        tables.push_back(s);
    }
    require_disjoint(tables);

    for (const section &s : tables) {
        section linked = file.linked(s, "symbol table");
        if (linked.type != sht_dynsym && linked.type != sht_symtab)
            throw elf_error(section_label(s) + " links to " + section_label(linked) +
                            ", which is not a symbol table");
        auto syms = symbol_tables_.find(linked.index);
        if (syms == symbol_tables_.end())
            syms = symbol_tables_.try_emplace(linked.index, file, linked).first;
        tables_.push_back(kind_of(s)->open(file, s, syms->second));
    }
}

void check_symbols(const symbol_table &symbols, const symbol_rule &rule,
                   const std::function<void()> &walk, table_report &r)
{
    // Chunks big enough that a thread is worth starting.
    constexpr std::size_t least = 4096;
    const std::size_t n = symbols.size();
    const std::size_t chunks = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), n / least), 1, 8);
    std::vector<std::future<table_report>> parts;
    parts.reserve(chunks);
    // The names are hashed while this thread walks the buckets; the rule
    // is applied once the walk is done.  Declared after parts, the promise
    // goes first when anything throws: a chunk still waiting for the walk
    // is told it will not come (broken_promise) before its future waits
    // for the chunk to end.
    std::promise<void> walked;
    auto check = [&symbols, &rule, walk_done = walked.get_future().share()](std::size_t lo,
                                                                         std::size_t hi) {
        check_names names(symbols, rule.hash);
        // Only the hashes are kept; the wanted test is cheap to repeat.
        std::vector<std::uint32_t> hashes;
        for (std::size_t i = lo; i < hi; ++i)
            if ((symbols.*rule.wanted)(i))
                hashes.push_back(names.hash(i));
        walk_done.get();
        table_report part;
        part.symbols_checked = hashes.size();
        auto h = hashes.begin();
        for (std::size_t i = lo; i < hi; ++i) {
            if (!(symbols.*rule.wanted)(i))
                continue;
            std::uint64_t b = *h % rule.buckets;
            if (const char *reason = rule.miss(i, *h, b))
                part.unreachable.push_back({i, names.name(i), *h, rule.hash_digits, b, reason});
            ++h;
        }
        return part;
    };
    for (std::size_t k = 0; k < chunks; ++k) {
        // Each chunk has its own copy of check, which outlives this frame's.
        const std::size_t lo = n * k / chunks, hi = n * (k + 1) / chunks;
        try {
            parts.push_back(std::async(std::launch::async, check, lo, hi));
        } catch (const std::system_error &) { // no thread to be had: after the walk, then
            parts.push_back(std::async(std::launch::deferred, check, lo, hi));
        }
    }
    // A malformed table is reported as such before any bad name; the
    // chunks stop when they learn of it.
    try {
        walk();
    } catch (...) {
        walked.set_exception(std::current_exception());
        throw;
    }
    walked.set_value();
    for (auto &f : parts) {
        table_report p = f.get();
        r.symbols_checked += p.symbols_checked;
        r.unreachable.insert(r.unreachable.end(), p.unreachable.begin(), p.unreachable.end());
    }
}

} // namespace elfcheck
