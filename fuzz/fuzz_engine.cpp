// SPDX-License-Identifier: MIT
// The engine's views, lookups, counts and builders on arbitrary bytes.  The
// input is a byte of choices (class, byte order, SysV word size, the table
// the lookup reads), five lengths, and then the bytes of a hash table, a
// symbol table, a string table, a versym table and a verdef table, each
// copied to memory of its own size so that a read past any of them is
// caught.  Every name of the string table is looked up, plain and at each
// other as a version.  Then the builders write tables of the hashes of
// those names, and a lookup through each must meet every symbol entered,
// in the order the builder gives.
#include <elfhash/gnu_builder.hpp>
#include <elfhash/lookup.hpp>
#include <elfhash/symbol_count.hpp>
#include <elfhash/sysv_builder.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct part {
    std::vector<unsigned char> bytes;
    elfhash::byte_span span() const { return {bytes.data(), bytes.size()}; }
};

struct reader {
    const std::uint8_t *p;
    std::size_t n;
    std::size_t take(std::size_t k) { return k < n ? k : n; }
    part next(std::size_t length)
    {
        const std::size_t k = take(length);
        part r{std::vector<unsigned char>(p, p + k)};
        p += k;
        n -= k;
        return r;
    }
};

// The names of a string table: each string after a zero byte.
std::vector<elfhash::name_ref> names_of(const part &strings)
{
    std::vector<elfhash::name_ref> names;
    const auto *s = reinterpret_cast<const char *>(strings.bytes.data());
    std::size_t start = 0;
    for (std::size_t i = 0; i < strings.bytes.size() && names.size() < 64; ++i)
        if (strings.bytes[i] == 0) {
            names.emplace_back(s + start, i - start);
            start = i + 1;
        }
    return names;
}

void build_and_find(const std::vector<elfhash::name_ref> &names, bool is64,
                    elfhash::byte_order order, unsigned word, elfhash::linker l)
{
    const std::size_t n = names.size() + 1;
    std::vector<std::uint32_t> elf(n, elfhash::not_hashed), gnu(names.size());
    for (std::size_t i = 1; i < n; ++i)
        elf[i] = elfhash::elf_hash_of(names[i - 1]);
    const std::uint64_t nbucket = elfhash::sysv_bucket_count(l, n);
    std::vector<unsigned char> sysv(elfhash::sysv_table_size(nbucket, n, word));
    if (elfhash::sysv_build({sysv.data(), sysv.size()}, word, order, nbucket, elf.data(), n) !=
        elfhash::table_error::none)
        std::abort();
    const auto s = elfhash::sysv_view::open({sysv.data(), sysv.size()}, word, order);
    if (s.error != elfhash::table_error::none)
        std::abort();
    for (std::size_t i = 1; i < n; ++i) {
        bool met = false;
        if (s.view.walk(elf[i], [&](std::size_t k) { return !(met = k == i); }) !=
                elfhash::table_error::none ||
            !met)
            std::abort();
    }

    // The same symbols entered last first: each chain runs up from its
    // lowest index, and a symbol entered twice is refused.
    std::vector<std::uint32_t> entered;
    for (std::size_t i = n - 1; i >= 1; --i)
        entered.push_back(static_cast<std::uint32_t>(i));
    if (elfhash::sysv_build_in_order({sysv.data(), sysv.size()}, word, order, nbucket, elf.data(),
                                     n, entered.data(),
                                     entered.size()) != elfhash::table_error::none)
        std::abort();
    const auto up = elfhash::sysv_view::open({sysv.data(), sysv.size()}, word, order);
    for (std::size_t i = 1; i < n; ++i) {
        std::size_t last = 0;
        bool met = false;
        auto meet = [&](std::size_t k) {
            if (k <= last)
                std::abort();
            last = k;
            return !(met = k == i);
        };
        if (up.error != elfhash::table_error::none ||
            up.view.walk(elf[i], meet) != elfhash::table_error::none || !met)
            std::abort();
    }
    if (n > 1) {
        entered.push_back(entered[entered.size() / 2]);
        if (elfhash::sysv_build_in_order({sysv.data(), sysv.size()}, word, order, nbucket,
                                         elf.data(), n, entered.data(),
                                         entered.size()) != elfhash::table_error::chain_loops)
            std::abort();
    }

    // A GNU table over the names in the order it needs.
    const elfhash::gnu_shape shape = elfhash::gnu_shape_of(l, names.size(), is64);
    std::vector<std::uint32_t> unordered(names.size()), order_of(names.size()),
        counts(shape.nbuckets);
    for (std::size_t k = 0; k < names.size(); ++k)
        unordered[k] = elfhash::gnu_hash_of(names[k]);
    elfhash::gnu_order(unordered.data(), unordered.size(), shape.nbuckets, order_of.data(),
                       counts.data());
    for (std::size_t k = 0; k < names.size(); ++k)
        gnu[k] = unordered[order_of[k]];
    std::vector<unsigned char> table(elfhash::gnu_table_size(shape, is64, gnu.size()));
    if (elfhash::gnu_build({table.data(), table.size()}, shape, is64, order, 1, gnu.data(),
                           gnu.size()) != elfhash::table_error::none)
        std::abort();
    const auto g = elfhash::gnu_view::open_gnu({table.data(), table.size()}, is64, order);
    if (g.error != elfhash::table_error::none ||
        (!gnu.empty() && elfhash::symbol_count(g.view).count != gnu.size() + 1))
        std::abort();
    for (std::size_t k = 0; k < gnu.size(); ++k) {
        bool met = false;
        if (g.view.walk(gnu[k], [&](std::size_t i) { return !(met = i == k + 1); }) !=
                elfhash::table_error::none ||
            !met)
            std::abort();
    }
}

// Every run a step at a time, bounded by the symbol count, as a checker
// walks them: each position met lies in [symoffset, nsyms), and each step
// that goes on read a chain word that the bytes hold.
void walk_runs(const elfhash::gnu_view &g, std::uint64_t nsyms)
{
    std::uint64_t steps = 0;
    for (std::uint64_t b = 0; b < g.nbuckets() && steps < 65536; ++b) {
        elfhash::gnu_view::step s = g.run_start(b, nsyms);
        while (s.error == elfhash::table_error::none && s.next != 0 && ++steps < 65536) {
            const std::uint64_t i = s.next;
            if (i < g.symoffset() || i >= nsyms)
                std::abort();
            s = g.run_next(i, nsyms);
            if (s.error == elfhash::table_error::none && !g.has_chain(i))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 11)
        return 0;
    const unsigned choices = data[0];
    const bool is64 = (choices & 1) != 0;
    const elfhash::byte_order order =
        (choices & 2) != 0 ? elfhash::byte_order::big : elfhash::byte_order::little;
    const unsigned word = (choices & 4) != 0 ? 8 : 4;
    const unsigned kind = (choices >> 3) & 3; // SysV, GNU, MIPS xhash, none
    std::size_t lengths[5];
    for (std::size_t k = 0; k < 5; ++k)
        lengths[k] = std::size_t{data[1 + 2 * k]} | std::size_t{data[2 + 2 * k]} << 8;
    reader in{data + 11, size - 11};
    const part table = in.next(lengths[0]), symbols = in.next(lengths[1]),
               strings = in.next(lengths[2]), versym = in.next(lengths[3]),
               verdef = in.next(lengths[4]);

    elfhash::dynamic_tables t;
    t.machine = (choices & 0x20) != 0 ? elfhash::em_mips : 0;
    const std::uint64_t nsyms = symbols.bytes.size() / (is64 ? 24 : 16) + (choices >> 6);
    if (kind == 0) {
        const auto s = elfhash::sysv_view::open(table.span(), word, order);
        t.sysv = s.view;
        t.error = s.error;
    } else if (kind != 3) {
        const auto g = kind == 1
                           ? elfhash::gnu_view::open_gnu(table.span(), is64, order)
                           : elfhash::gnu_view::open_mips_xhash(table.span(), is64, order, nsyms);
        t.gnu = g.view;
        t.error = g.error;
        if (g.view.valid())
            walk_runs(g.view, nsyms);
    }
    const elfhash::count_result count = elfhash::symbol_count(t.sysv, t.gnu);
    t.symbols = elfhash::symbol_view(
        symbols.span(), count.error == elfhash::table_error::none ? count.count : nsyms,
        strings.span(), is64, order);
    t.versions = elfhash::version_view(versym.span(), verdef.span(), verdef.span(), strings.span(),
                                       order, is64);
    const std::vector<elfhash::name_ref> names = names_of(strings);
    for (std::size_t k = 0; k < names.size(); ++k) {
        const elfhash::lookup_result r = elfhash::lookup(t, names[k]);
        if (r.found && r.index >= t.symbols.count())
            std::abort();
        (void)elfhash::lookup(t, names[k], names[(k + 1) % names.size()]);
    }
    build_and_find(names, is64, order, word, static_cast<elfhash::linker>((choices >> 5) & 3));
    return 0;
}
