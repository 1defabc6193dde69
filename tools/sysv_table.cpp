// SPDX-License-Identifier: MIT
// The SysV hash table (SHT_HASH, DT_HASH): nbucket, nchain, then nbucket
// bucket words and nchain chain words, each 4 bytes (8 on the ABIs whose
// section header says so).  A lookup of a name starts at symbol
// bucket[elf_hash(name) % nbucket] and follows chain[] until index 0.
#include "hash_table.hpp"

#include "elfhash.h"

#include <string>

namespace elfcheck {

namespace {

std::string str(std::uint64_t v) { return std::to_string(v); }

constexpr int hash_digits = 7; // values are below 0x10000000

std::uint32_t hash_of(const char *name)
{
    return static_cast<std::uint32_t>(elf_hash(name));
}

class sysv_table final : public hash_table {
public:
    sysv_table(const elf_file &file, const section &header, const symbol_table &symbols);

    const char *kind() const override { return "SysV"; }
    table_report check() const override;
    lookup_result lookup(std::string_view name) const override;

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

sysv_table::sysv_table(const elf_file &file, const section &header, const symbol_table &symbols)
    : hash_table(file, header, symbols), where_("hash table in " + section_label(header)),
      w_(header.entsize), words_(nullptr)
{
    if (w_ != 4 && w_ != 8)
        throw elf_error(where_ + ": word size " + str(w_) + " is neither 4 nor 8");
    words_ = file.contents(header);
    std::uint64_t nwords = header.size / w_;
    if (nwords < 2)
        throw elf_error(where_ + ": too small for nbucket and nchain");
    nbucket_ = word(0);
    std::uint64_t nchain = word(1);
    if (nbucket_ == 0)
        throw elf_error(where_ + ": nbucket is zero");
    if (nbucket_ > nwords - 2 || nchain > nwords - 2 - nbucket_)
        throw elf_error(where_ + ": nbucket " + str(nbucket_) + " and nchain " + str(nchain) +
                        " do not fit in its " + str(header.size) + " bytes");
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

    // Each symbol may be reached from one bucket only: chain[] gives it one
    // successor, so a second bucket reaching it would walk the same chain
    // again (and a bucket reaching it twice loops).  So the walks together
    // visit each symbol once at most.
    std::vector<std::uint64_t> reached_from(n, 0); // bucket + 1, or 0
    for (std::uint64_t b = 0; b < nbucket_; ++b) {
        std::size_t length = 0;
        for (std::size_t i = next(b, 0); i != 0; i = next(b, i)) {
            if (reached_from[i] == b + 1)
                throw elf_error(where_ + ": the chain of bucket " + str(b) +
                                " loops back to symbol " + str(i));
            if (reached_from[i] != 0)
                throw elf_error(where_ + ": symbol " + str(i) + " is reached from bucket " +
                                str(reached_from[i] - 1) + " and from bucket " + str(b));
            reached_from[i] = b + 1;
            ++length;
        }
        r.count_chain(length);
    }

    check_symbols(n, r, [&](std::size_t lo, std::size_t hi, table_report &part) {
        check_names names(symbols_, hash_of);
        for (std::size_t i = lo; i < hi; ++i) {
            if (!symbols_.looked_up(i))
                continue;
            ++part.symbols_checked;
            std::uint32_t h = names.hash(i);
            std::uint64_t b = h % nbucket_;
            if (reached_from[i] != b + 1)
                part.unreachable.push_back({i, names.name(i), h, hash_digits, b,
                                            "not in its bucket's chain"});
        }
    });
    return r;
}

lookup_result sysv_table::lookup(std::string_view name) const
{
    lookup_result r;
    r.hash_digits = hash_digits;
    r.hash = hash_of(std::string(name).c_str());
    r.bucket = r.hash % nbucket_;
    // No loop-free chain is longer than the symbol table.
    for (std::size_t i = next(r.bucket, 0); i != 0; i = next(r.bucket, i)) {
        if (++r.compared > symbols_.size())
            throw elf_error(where_ + ": the chain of bucket " + str(r.bucket) + " loops");
        if (symbols_.defined(i) && symbols_.name_is(i, name)) {
            r.found = true;
            r.index = i;
            break;
        }
    }
    return r;
}

} // namespace

std::unique_ptr<hash_table> open_sysv_table(const elf_file &file, const section &header,
                                            const symbol_table &symbols)
{
    return std::make_unique<sysv_table>(file, header, symbols);
}

} // namespace elfcheck
