// SPDX-License-Identifier: MIT
// The SysV hash table (SHT_HASH, DT_HASH): nbucket, nchain, then nbucket
// bucket words and nchain chain words, each 4 bytes, or 8 on the machines
// whose ABI says so (elf_file::sysv_word_size): loaders read the words the
// machine has, whatever a section header's sh_entsize says.  A lookup of a name starts at symbol
// bucket[elf_hash(name) % nbucket] and follows chain[] until index 0.
#include "hash_table.hpp"

#include "elfhash.h"

#include <string>
#include <utility>

namespace elfcheck {

namespace {

constexpr int hash_digits = 7; // values are below 0x10000000

std::uint32_t hash_of(const char *name)
{
    return static_cast<std::uint32_t>(elf_hash(name));
}

class sysv_table final : public hash_table {
public:
    sysv_table(const elf_file &file, const table_site &site, const symbol_table &symbols,
               work_budget &budget);

    const char *kind() const override { return "SysV"; }
    table_report check() const override;
    lookup_result lookup(const version_query &query) const override;

private:
    std::uint64_t word(std::uint64_t k) const
    {
        return file_.read(words_ + static_cast<std::size_t>(k * w_), static_cast<std::size_t>(w_));
    }
    std::uint64_t bucket(std::uint64_t b) const { return word(2 + b); }
    std::uint64_t chain(std::uint64_t i) const { return word(2 + nbucket_ + i); }
    // The next symbol of a walk from a bucket (from == 0) or a chain entry.
    std::size_t next(std::uint64_t b, std::uint64_t from) const;

    std::string where_;
    std::uint64_t w_;
    const unsigned char *words_;
    std::uint64_t nbucket_ = 0;
};

sysv_table::sysv_table(const elf_file &file, const table_site &site, const symbol_table &symbols,
                       work_budget &budget)
    : hash_table(file, site, symbols, budget), where_(header_.label),
      w_(file.sysv_word_size()), words_(file.contents(header_))
{
    std::uint64_t nwords = header_.size / w_;
    if (nwords < 2)
        throw elf_error(where_ + ": too small for nbucket and nchain");
    nbucket_ = word(0);
    std::uint64_t nchain = word(1);
    if (nbucket_ == 0)
        throw elf_error(where_ + ": nbucket is zero");
    if (nbucket_ > nwords - 2 || nchain > nwords - 2 - nbucket_)
        throw elf_error(where_ + ": nbucket " + str(nbucket_) + " and nchain " + str(nchain) +
                        " do not fit in its " + str(header_.size) + " bytes");
    if (nchain != symbols.size())
        throw elf_error(where_ + ": nchain " + str(nchain) + " differs from the " +
                        str(symbols.size()) + " entries of its symbol table");
}

std::size_t sysv_table::next(std::uint64_t b, std::uint64_t from) const
{
    std::uint64_t y = from == 0 ? bucket(b) : chain(from);
    if (y >= symbols_.size()) {
        if (from == 0)
            throw elf_error(where_ + ": bucket " + str(b) + " holds symbol index " + str(y) +
                            ", out of range (nchain " + str(symbols_.size()) + ")");
        throw elf_error(where_ + ": chain entry " + str(from) + " holds symbol index " +
                        str(y) + ", out of range (nchain " + str(symbols_.size()) + ")");
    }
    return static_cast<std::size_t>(y);
}

table_report sysv_table::check() const
{
    const std::size_t n = symbols_.size();
    table_report r;
    r.buckets = nbucket_;

    bucket_marks marks(n, where_);
    auto walk = [&] {
        for (std::uint64_t b = 0; b < nbucket_; ++b) {
            std::size_t length = 0;
            for (std::size_t i = next(b, 0); i != 0; i = next(b, i)) {
                marks.reach(i, b);
                ++length;
            }
            r.count_chain(length);
        }
    };
    check_symbols(symbols_, {&symbol_table::returnable, hash_of, hash_digits, nbucket_,
                             [&](std::size_t i, std::uint32_t, std::uint64_t b) {
                                 return marks.reached_from(i, b) ? nullptr
                                                                 : "not in its bucket's chain";
                             }},
                  walk, budget_, r);
    return r;
}

lookup_result sysv_table::lookup(const version_query &query) const
{
    lookup_result r;
    r.hash_digits = hash_digits;
    r.hash = hash_of(std::string(query.name).c_str());
    r.bucket = r.hash % nbucket_;
    version_search search(query);
    // No loop-free chain is longer than the symbol table.
    for (std::size_t i = next(r.bucket, 0); i != 0; i = next(r.bucket, i)) {
        if (++r.compared > symbols_.size())
            throw elf_error(where_ + ": the chain of bucket " + str(r.bucket) + " loops");
        if (symbols_.looked_up(i) && symbols_.name_is(i, query.name) &&
            !search.consider(i, symbols_.at(i), symbols_.versions().of(i)))
            break;
    }
    r.take(search);
    return r;
}

} // namespace

std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const table_site &site,
                                            const symbol_table &symbols, work_budget &budget)
{
    return std::make_unique<sysv_table>(file, site, symbols, budget);
}

table_reach sysv_table_reach(const elf_file &file, const extent &rest)
{
    const std::uint64_t w = file.sysv_word_size();
    const unsigned char *words = file.contents(rest);
    if (rest.size < 2 * w)
        throw elf_error(rest.label + ": too small for nbucket and nchain");
    std::uint64_t nbucket = file.read(words, w), nchain = file.read(words + w, w);
    std::uint64_t nwords = rest.size / w;
    // Counts that cannot fit leave the whole rest to the table, whose own
    // check then says so.
    if (nbucket > nwords - 2 || nchain > nwords - 2 - nbucket)
        return {rest.size, nchain};
    return {(2 + nbucket + nchain) * w, nchain};
}

} // namespace elfcheck
