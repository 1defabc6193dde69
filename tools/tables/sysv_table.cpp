// SPDX-License-Identifier: MIT
#include "sysv_table.hpp"

#include "chain_forest.hpp"
#include "name_hashes.hpp"
#include "symbol_sweep.hpp"

#include <algorithm>
#include <vector>

namespace elfhash::cli {

namespace {

// The two header words, read from as many bytes as there are.
struct sysv_header {
    std::uint64_t w; // the word size
    std::uint64_t nwords, nbucket, nchain;

    // Throws elf_error unless the bytes hold nbucket and nchain.
    sysv_header(const elf_file &file, const extent &table, const unsigned char *words)
        : w(file.sysv_word_size()), nwords(table.size / w)
    {
        if (nwords < 2)
            throw elf_error(table, ": too small for nbucket and nchain");
        nbucket = file.read(words, static_cast<std::size_t>(w));
        nchain = file.read(words + w, static_cast<std::size_t>(w));
    }
    bool fits() const { return nbucket <= nwords - 2 && nchain <= nwords - 2 - nbucket; }
};

class sysv_table final : public hash_table {
public:
    sysv_table(const elf_file &file, const extent &table, const symbol_table &symbols,
               work_budget &budget);

    hash_format format() const override { return hash_format::sysv; }
    table_report check(const check_rule &rule) const override;
    name_walk walk(std::string_view name,
                   const std::function<bool(std::size_t)> &meet) const override;
    std::optional<rebuild_refusal> rebuild(symbol_filter wanted, unsigned char *out,
                                           std::uint64_t room) const override;
    void show_contents(table_contents &out) const override;

private:
    std::uint64_t word(std::uint64_t k) const
    {
        return file_.read(words_ + static_cast<std::size_t>(k * h_.w), static_cast<std::size_t>(h_.w));
    }
    std::uint64_t bucket(std::uint64_t b) const { return word(2 + b); }
    std::uint64_t chain(std::uint64_t i) const { return word(2 + h_.nbucket + i); }
    // The next symbol of a walk from a bucket (from == 0) or a chain entry.
    std::size_t next(std::uint64_t b, std::uint64_t from) const;

    const unsigned char *words_;
    sysv_header h_;
};

sysv_table::sysv_table(const elf_file &file, const extent &table, const symbol_table &symbols,
                       work_budget &budget)
    : hash_table(file, table, symbols, budget), words_(file.contents(header_)),
      h_(file, header_, words_)
{
    if (h_.nbucket == 0)
        throw elf_error(header_, ": nbucket is zero");
    if (!h_.fits())
        throw elf_error(header_, ": nbucket " + str(h_.nbucket) + " and nchain " + str(h_.nchain) +
                                     " do not fit in its " + str(header_.size) + " bytes");
}

std::size_t sysv_table::next(std::uint64_t b, std::uint64_t from) const
{
    std::uint64_t y = from == 0 ? bucket(b) : chain(from);
    // An nchain past the symbol table's end is walked while no chain
    // reaches past it: the loader would read a symbol that is not there.
    if (y < h_.nchain && y >= symbols_.size()) {
        throw elf_error(header_, std::string(": ") +
                                     (from == 0 ? "bucket " + str(b) : "chain entry " + str(from)) +
                                     " holds symbol index " + str(y) + ", past the " +
                                     str(symbols_.size()) + " entries of its symbol table");
    }
    if (y >= h_.nchain) {
        if (from == 0)
            throw elf_error(header_, ": bucket " + str(b) + " holds symbol index " + str(y) +
                                         ", out of range (nchain " + str(h_.nchain) + ")");
        throw elf_error(header_, ": chain entry " + str(from) + " holds symbol index " + str(y) +
                                     ", out of range (nchain " + str(h_.nchain) + ")");
    }
    return static_cast<std::size_t>(y);
}

table_report sysv_table::check(const check_rule &rule) const
{
    const std::size_t n = symbols_.size();
    table_report r;
    r.function = function();
    r.buckets = h_.nbucket;

    chain_forest chains(n, h_.nbucket, header_.where);
    auto walk = [&] {
        for (std::uint64_t b = 0; b < h_.nbucket; ++b)
            r.count_chain(chains.walk(b, next(b, 0), [&](std::size_t i) { return next(b, i); }));
        chains.finish();
    };
    auto miss = [&](std::size_t i, std::uint32_t, std::uint64_t b) -> std::optional<miss_reason> {
        if (chains.meets(b, i))
            return std::nullopt;
        return i < h_.nchain ? miss_reason::not_in_chain : miss_reason::past_nchain;
    };
    auto order = [&](std::size_t i) { return chains.order(i); };
    sweep_symbols(symbols_,
                  {rule, hasher_of(function()), each_symbol(h_.nbucket, miss, order), order, shared_,
                   [&](std::size_t i) { return chains.reached(i); }},
                  walk, budget_, threads_, r);
    if (std::optional<table_oddity> joined = chains.joined())
        r.oddities.push_back(*joined);
    if (h_.nchain > n)
        r.oddities.push_back({table_oddity::kind::nchain_past_symbols, h_.nchain, 0, 0, 0, n});
    return r;
}

name_walk sysv_table::walk(std::string_view name,
                           const std::function<bool(std::size_t)> &meet) const
{
    name_walk r;
    r.hash = hash_of(function(), name);
    r.bucket = r.hash % h_.nbucket;
    // No loop-free chain is longer than the chain array.
    for (std::size_t i = next(r.bucket, 0); i != 0; i = next(r.bucket, i)) {
        if (++r.compared > h_.nchain)
            throw elf_error(header_, ": the chain of bucket " + str(r.bucket) + " loops");
        if (symbols_.name_is(i, name) && !meet(i))
            break;
    }
    return r;
}

std::optional<rebuild_refusal> sysv_table::rebuild(symbol_filter wanted, unsigned char *out,
                                                   std::uint64_t) const
{
    // Every symbol but the local ones is hashed, as linkers hash them (a
    // local symbol a lookup meets ends its search in the object).  A chain
    // keeps the symbols of its bucket that it has, in their order, the one
    // in which a lookup meets symbols of one name, which the linker chose;
    // those it lacks go to its head in turn, as GNU ld puts every symbol,
    // so that a chain built anew runs from its highest index down.  A sound
    // table is rebuilt as it is.  Symbols from nchain on have no chain
    // word.
    // Chain words past the symbol table's end (an nchain larger than it)
    // are left at zero: no symbol is there.
    const std::size_t words = static_cast<std::size_t>(h_.nchain);
    const std::size_t n = std::min(words, symbols_.size());
    for (std::size_t i = n; i < symbols_.size(); ++i)
        if (wanted(symbols_, i))
            return rebuild_refusal{rebuild_refusal::reason::past_nchain, i, h_.nchain};
    constexpr std::uint64_t unhashed = ~std::uint64_t{0};
    std::vector<std::uint64_t> bucket_of(n, unhashed);
    name_hashes names(symbols_, hasher_of(function()), budget_);
    for (std::size_t i = 1; i < n; ++i)
        if ((symbols_.info(i) >> 4) != 0)
            bucket_of[i] = names.hash(i) % h_.nbucket;
    names.settle();

    auto put = [&](std::uint64_t k, std::uint64_t v) {
        file_.write(out + static_cast<std::size_t>(k * h_.w), static_cast<std::size_t>(h_.w), v);
    };
    auto got = [&](std::uint64_t k) {
        return file_.read(out + static_cast<std::size_t>(k * h_.w), static_cast<std::size_t>(h_.w));
    };
    for (std::size_t i = 0; i < words; ++i)
        put(2 + h_.nbucket + i, 0);
    // The walks of the table as it is, each symbol met once at most.
    std::vector<bool> kept(n, false), met(n, false);
    for (std::uint64_t b = 0; b < h_.nbucket; ++b) {
        std::uint64_t head = 0, tail = 0;
        for (std::uint64_t i = bucket(b); i != 0 && i < n && !met[i]; i = chain(i)) {
            met[i] = true;
            if (bucket_of[i] != b)
                continue;
            kept[i] = true;
            if (tail == 0)
                head = i;
            else
                put(2 + h_.nbucket + tail, i);
            tail = i;
        }
        put(2 + b, head);
    }
    for (std::size_t i = 1; i < n; ++i) {
        if (bucket_of[i] == unhashed || kept[i])
            continue;
        put(2 + h_.nbucket + i, got(2 + bucket_of[i]));
        put(2 + bucket_of[i], i);
    }
    return std::nullopt;
}

void sysv_table::show_contents(table_contents &out) const
{
    table_header h;
    h.format = format();
    h.nbuckets = h_.nbucket;
    h.nchain = h.chain_words = h_.nchain;
    out.header(h);
    for (std::uint64_t b = 0; b < h_.nbucket; ++b)
        out.word(word_array::buckets, b, bucket(b));
    for (std::uint64_t i = 0; i < h_.nchain; ++i)
        out.word(word_array::chains, i, chain(i));
    // Each chain as the check walks it: up to where an earlier bucket's
    // walk went on, so that chains that join are shown once.
    chain_forest chains(symbols_.size(), h_.nbucket, header_.where);
    for (std::uint64_t b = 0; b < h_.nbucket; ++b) {
        std::size_t stop = next(b, 0);
        chains.walk(b, stop, [&](std::size_t i) {
            out.entry(b, i, i);
            return stop = next(b, i);
        });
        if (stop != 0)
            out.joins(b, stop);
    }
}

} // namespace

std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const extent &table,
                                            const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<sysv_table>(file, table, symbols, budget);
}

table_reach sysv_table_reach(const elf_file &file, const extent &rest, const dynamic_segment &)
{
    const sysv_header h(file, rest, file.contents(rest));
    // Counts no walk can start from are the table's fault, found before
    // its size is held against its section's.
    if (h.nbucket == 0)
        throw elf_error(rest, ": nbucket is zero");
    if (!h.fits())
        throw elf_error(rest, ": nbucket " + str(h.nbucket) + " and nchain " + str(h.nchain) +
                                  " do not fit in its " + str(rest.size) + " bytes");
    return {(2 + h.nbucket + h.nchain) * h.w, h.nchain};
}

} // namespace elfhash::cli
