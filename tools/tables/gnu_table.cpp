// SPDX-License-Identifier: MIT
#include "gnu_table.hpp"

#include "gnu_layout.hpp"
#include "symbol_sweep.hpp"

namespace elfhash::cli {

namespace {

class gnu_table final : public gnu_layout_table {
public:
    gnu_table(const elf_file &file, const extent &table, const symbol_table &symbols,
              work_budget &budget)
        : gnu_layout_table(file, table, symbols, budget, {"symbol", "symbol index"})
    {
    }

    hash_format format() const override { return hash_format::gnu; }
    table_report check(const check_rule &rule) const override;

private:
    std::size_t symbol_of(std::uint64_t, std::size_t i) const override { return i; }
};

table_report gnu_table::check(const check_rule &rule) const
{
    table_report r;
    r.function = function();
    r.buckets = h_.nbuckets;

    bucket_marks marks = this->marks();
    sweep_symbols(symbols_,
                  {rule, hasher_of(function()), h_.nbuckets,
                   [&](std::size_t i, std::uint32_t h, std::uint64_t b) -> std::optional<miss_reason> {
                       if (i < h_.symoffset)
                           return miss_reason::below_symoffset;
                       if (!in_bloom(h))
                           return miss_reason::bloom_clear;
                       if (!marks.reached_from(i, b))
                           return i - h_.symoffset < chain_words_ ? miss_reason::not_in_run
                                                                  : miss_reason::past_chain_words;
                       if (!matches(b, i, h))
                           return miss_reason::chain_word_mismatch;
                       return std::nullopt;
                   },
                   [&](std::size_t i) { return marks.order(i); },
                   shared_},
                  [&] { walk_runs(marks, r); }, budget_, r);
    return r;
}

} // namespace

std::unique_ptr<hash_table> open_gnu_table(const elf_file &file, const extent &table,
                                           const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<gnu_table>(file, table, symbols, budget);
}

table_reach gnu_table_reach(const elf_file &file, const extent &rest, const dynamic_segment &)
{
    const unsigned char *bytes = file.contents(rest);
    gnu_header h(file, rest, bytes);
    auto word = [&](std::uint64_t offset) { return file.read(bytes + offset, 4); };
    // Linkers sort the hashed symbols by bucket, so the last run is the one
    // the highest bucket word starts, and it ends at the last-symbol mark.
    std::uint64_t last_bucket = 0, start = 0;
    for (std::uint64_t b = 0; b < h.nbuckets; ++b) {
        if (word(h.buckets + 4 * b) > start) {
            start = word(h.buckets + 4 * b);
            last_bucket = b;
        }
    }
    if (start < h.symoffset) // no run, or one the table's check refuses
        return {h.chains, h.symoffset};
    for (std::uint64_t i = start;; ++i) {
        std::uint64_t at = h.chains + 4 * (i - h.symoffset);
        if (at + 4 > rest.size)
            throw elf_error(rest, ": the chain of bucket " + str(last_bucket) +
                                      " runs past the end of its segment without its "
                                      "last-symbol mark");
        if ((word(at) & 1) != 0)
            return {at + 4, i + 1};
    }
}

} // namespace elfhash::cli
