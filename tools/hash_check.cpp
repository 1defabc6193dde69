/*
 * Checks SysV hash tables by walking every bucket once instead of looking up each symbol. For each
 * hash section, check_table first makes sure that the header's counts fit the section and agree
 * with the linked symbol table, as the later indexing relies on both. It then works out the bucket
 * each looked-up symbol belongs to, walks the chains, and reports the symbols that their own
 * bucket's walk did not meet. Structural problems throw elf_error and end the call without
 * reports, while unreachable symbols are only collected.
 */
#include "hash_check.hpp"

#include "elfhash.h"
#include "symbol_table.hpp"

namespace elfcheck {

namespace {

std::string str(std::uint64_t v) { return std::to_string(v); }

table_report check_table(const elf_file &file, const section &hash)
{
    const std::string where = "hash table in " + section_name(hash);
    std::uint64_t w = hash.entsize;
    // Must come before the division below, which an entsize of zero would break.
    if (w != 4 && w != 8)
        throw elf_error(where + ": word size " + str(w) + " is neither 4 nor 8");
    const unsigned char *words = file.contents(hash);
    std::uint64_t nwords = hash.size / w;
    if (nwords < 2)
        throw elf_error(where + ": too small for nbucket and nchain");
    auto word = [&](std::uint64_t k) {
        return file.read(words + static_cast<std::size_t>(k * w), static_cast<std::size_t>(w));
    };
    std::uint64_t nbucket = word(0), nchain = word(1);
    if (nbucket == 0)
        throw elf_error(where + ": nbucket is zero");
    // Subtracting keeps huge counts from wrapping: with 10 words and nbucket 3, nchain may be at
    // most 5. The nbucket test has to come first, or the second subtraction could go below zero.
    if (nbucket > nwords - 2 || nchain > nwords - 2 - nbucket)
        throw elf_error(where + ": nbucket " + str(nbucket) + " and nchain " + str(nchain) +
                        " do not fit in its " + str(hash.size) + " bytes");

    const section &table = file.linked(hash, "symbol table");
    if (table.type != sht_dynsym && table.type != sht_symtab)
        throw elf_error(section_name(hash) + " links to " + section_name(table) +
                        ", which is not a symbol table");
    symbol_table syms(file, table);
    // From here on, an index below nchain is also a valid index into the per-symbol vectors.
    if (nchain != syms.size())
        throw elf_error(where + ": nchain " + str(nchain) + " differs from the " +
                        str(syms.size()) + " entries of its symbol table");
    const std::size_t n = syms.size();

    // The bucket a lookup searches for each symbol; nbucket for those never
    // looked up.
    std::vector<std::uint64_t> wanted(n, nbucket);
    table_report r{hash.index, 0, nbucket, 0, {}, {}};
    for (std::size_t i = 0; i < n; ++i) {
        if (!syms.looked_up(i))
            continue;
        wanted[i] = elf_hash(syms.name(i)) % nbucket;
        ++r.symbols_checked;
    }

    // Each walk stamps the symbols it visits, so a chain that comes back to
    // one of them loops; no walk is longer than nchain.
    std::vector<std::uint64_t> visited_by(n, 0);
    std::vector<bool> found(n, false);
    for (std::uint64_t b = 0; b < nbucket; ++b) {
        std::size_t length = 0;
        std::uint64_t from = 0; // 0: the bucket itself, else the chain entry
        // Buckets start at word 2 and chain entries follow them: with nbucket 3, bucket 1 is word
        // 3 and chain entry 4 is word 9. Index 0 ends a chain. The body checks y before the step
        // uses it to read the next entry.
        for (std::uint64_t y = word(2 + b); y != 0; from = y, y = word(2 + nbucket + y)) {
            if (y >= nchain) {
                if (from == 0)
                    throw elf_error(where + ": bucket " + str(b) + " holds symbol index " +
                                    str(y) + ", out of range (nchain " + str(nchain) + ")");
                throw elf_error(where + ": chain entry " + str(from) + " holds symbol index " +
                                str(y) + ", out of range (nchain " + str(nchain) + ")");
            }
            std::size_t i = static_cast<std::size_t>(y);
            // The stamp is b + 1 because 0 means not visited. A stamp left by another bucket is no
            // loop, so nothing is cleared between walks.
            if (visited_by[i] == b + 1)
                throw elf_error(where + ": the chain of bucket " + str(b) +
                                " loops back to symbol " + str(y));
            visited_by[i] = b + 1;
            ++length;
            // Meeting a symbol in a bucket other than its own does not count, as a lookup would
            // not search there.
            if (wanted[i] == b)
                found[i] = true;
        }
        if (length >= r.chain_lengths.size())
            r.chain_lengths.resize(length + 1, 0);
        ++r.chain_lengths[length];
        if (length > r.longest_chain)
            r.longest_chain = length;
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (wanted[i] == nbucket || found[i])
            continue;
        const char *name = syms.name(i);
        r.unreachable.push_back(unreachable_symbol{
            i, name, static_cast<std::uint32_t>(elf_hash(name)), wanted[i]});
    }
    return r;
}

} // namespace

std::vector<table_report> check_hash_tables(const elf_file &file)
{
    std::vector<table_report> reports;
    for (const section &s : file.sections())
        if (s.type == sht_hash)
            reports.push_back(check_table(file, s));
    return reports;
}

} // namespace elfcheck
