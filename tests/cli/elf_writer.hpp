// SPDX-License-Identifier: MIT
// A small ELF writer for the unit tests of the command's layers: a file of
// either class and byte order holding the sections and segments a test
// gives, laid out as the ELF format says and written field by field from
// it, not from the command's reader, so that a wrong offset in the reader
// is not copied here.  Every field is the test's to set, so that a test can
// make any file a reader must refuse.
#ifndef ELFHASH_TESTS_CLI_ELF_WRITER_HPP
#define ELFHASH_TESTS_CLI_ELF_WRITER_HPP

#include "../plain_elf_hash.hpp"
#include "../plain_gnu_hash.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace elfhash_test {

using bytes = std::vector<unsigned char>;

// The machines a test names.
constexpr std::uint16_t em_386 = 3, em_mips = 8, em_ppc = 20, em_s390 = 22, em_alpha = 41,
                        em_sparcv9 = 43, em_x86_64 = 62, em_alpha_linux = 0x9026;
constexpr std::uint32_t sht_strtab = 3, sht_hash = 5, sht_nobits = 8, sht_dynsym = 11,
                        sht_gnu_hash = 0x6ffffff6, sht_mips_xhash = 0x7000002b;
constexpr std::uint32_t pt_load = 1, pt_dynamic = 2;
constexpr std::uint64_t dt_null = 0, dt_hash = 4, dt_strtab = 5, dt_symtab = 6, dt_strsz = 10,
                        dt_syment = 11, dt_debug = 21, dt_gnu_hash = 0x6ffffef5,
                        dt_mips_symtabno = 0x70000011;

// The class and byte order of a file.
struct encoding {
    bool is64 = true;
    bool big = false;

    std::size_t address_size() const { return is64 ? 8 : 4; }
    void put(bytes &b, std::size_t at, std::uint64_t v, std::size_t width) const
    {
        if (b.size() < at + width)
            b.resize(at + width, 0);
        for (std::size_t i = 0; i < width; ++i)
            b[at + (big ? width - 1 - i : i)] = static_cast<unsigned char>(v >> (8 * i));
    }
    void append(bytes &b, std::uint64_t v, std::size_t width) const { put(b, b.size(), v, width); }
    void append_address(bytes &b, std::uint64_t v) const { append(b, v, address_size()); }
};

struct section_def {
    std::string name;
    std::uint32_t type = 0;
    std::uint32_t link = 0, info = 0;
    std::uint64_t address = 0, entsize = 0;
    bytes contents;
    // Where the header says the contents are, when not where they were put.
    std::optional<std::uint64_t> offset, size;
};

struct segment_def {
    std::uint32_t type;
    std::uint64_t offset, address, file_size;
};

class elf_writer {
public:
    explicit elf_writer(encoding e, std::uint16_t machine = em_x86_64)
        : e_(e), machine_(machine), file_(e.is64 ? 64 : 52, 0)
    {
        sections_.push_back({});
    }

    const encoding &enc() const { return e_; }

    // Puts bytes in the file, at a multiple of 8; returns their offset.
    std::uint64_t place(const bytes &contents)
    {
        file_.resize((file_.size() + 7) & ~std::size_t{7}, 0);
        std::uint64_t at = file_.size();
        file_.insert(file_.end(), contents.begin(), contents.end());
        return at;
    }
    // Adds a section, its contents placed now; returns its index.
    std::size_t add_section(section_def s)
    {
        std::uint64_t at = place(s.contents);
        if (!s.offset)
            s.offset = at;
        if (!s.size)
            s.size = s.contents.size();
        sections_.push_back(std::move(s));
        return sections_.size() - 1;
    }
    void add_segment(segment_def s) { segments_.push_back(s); }
    // Where a section's header says its contents are.
    std::uint64_t offset_of(std::size_t section) const
    {
        return sections_[section].offset.value_or(0);
    }

    // The header fields a test may change; finish() writes the others.
    bool extended_sections = false; // e_shnum 0 and e_shstrndx SHN_XINDEX, as with 0xff00 or more
    bool extended_segments = false; // e_phnum PN_XNUM, the count in section 0's sh_info
    bool section_names = true;      // a .shstrtab, named by e_shstrndx
    bool no_section_headers = false;

    // The file: the sections' contents, then the program headers, then the
    // section headers.
    bytes finish()
    {
        std::size_t shstrndx = 0;
        if (section_names && !no_section_headers) {
            bytes names{0};
            std::vector<std::uint32_t> offsets;
            for (const section_def &s : sections_) {
                offsets.push_back(static_cast<std::uint32_t>(names.size()));
                names.insert(names.end(), s.name.begin(), s.name.end());
                names.push_back(0);
            }
            offsets.push_back(static_cast<std::uint32_t>(names.size()));
            const char own[] = ".shstrtab";
            names.insert(names.end(), own, own + sizeof own);
            name_offsets_ = offsets;
            section_def table{".shstrtab", sht_strtab, 0, 0, 0, 0, names, {}, {}};
            shstrndx = add_section(table);
        }
        const std::size_t w = e_.address_size();
        const std::size_t phentsize = e_.is64 ? 56 : 32, shentsize = e_.is64 ? 64 : 40;
        std::uint64_t phoff = 0;
        if (!segments_.empty()) {
            phoff = place({});
            for (const segment_def &p : segments_) {
                bytes h;
                e_.append(h, p.type, 4);
                if (e_.is64) {
                    e_.append(h, 4, 4); // p_flags: PF_R
                    e_.append(h, p.offset, 8);
                    e_.append(h, p.address, 8); // p_vaddr
                    e_.append(h, p.address, 8); // p_paddr
                    e_.append(h, p.file_size, 8);
                    e_.append(h, p.file_size, 8); // p_memsz
                    e_.append(h, 8, 8);           // p_align
                } else {
                    e_.append(h, p.offset, 4);
                    e_.append(h, p.address, 4);
                    e_.append(h, p.address, 4);
                    e_.append(h, p.file_size, 4);
                    e_.append(h, p.file_size, 4);
                    e_.append(h, 4, 4); // p_flags
                    e_.append(h, 8, 4); // p_align
                }
                file_.insert(file_.end(), h.begin(), h.end());
            }
        }
        std::uint64_t shoff = 0;
        if (!no_section_headers) {
            if (extended_sections) {
                sections_[0].size = sections_.size();
                sections_[0].link = static_cast<std::uint32_t>(shstrndx);
            }
            if (extended_segments)
                sections_[0].info = static_cast<std::uint32_t>(segments_.size());
            shoff = place({});
            for (std::size_t i = 0; i < sections_.size(); ++i) {
                const section_def &s = sections_[i];
                bytes h;
                e_.append(h, i < name_offsets_.size() ? name_offsets_[i] : 0, 4);
                e_.append(h, s.type, 4);
                e_.append(h, 0, w); // sh_flags
                e_.append(h, s.address, w);
                e_.append(h, s.offset.value_or(0), w);
                e_.append(h, s.size.value_or(0), w);
                e_.append(h, s.link, 4);
                e_.append(h, s.info, 4);
                e_.append(h, 8, w); // sh_addralign
                e_.append(h, s.entsize, w);
                file_.insert(file_.end(), h.begin(), h.end());
            }
        }
        const unsigned char ident[] = {0x7f,
                                       'E',
                                       'L',
                                       'F',
                                       static_cast<unsigned char>(e_.is64 ? 2 : 1),
                                       static_cast<unsigned char>(e_.big ? 2 : 1),
                                       1};
        std::copy(std::begin(ident), std::end(ident), file_.begin());
        e_.put(file_, 16, 3, 2); // ET_DYN
        e_.put(file_, 18, machine_, 2);
        e_.put(file_, 20, 1, 4); // EV_CURRENT
        const std::size_t at = e_.is64 ? 32 : 28; // e_phoff, then e_shoff
        e_.put(file_, at, phoff, w);
        e_.put(file_, at + w, shoff, w);
        const std::size_t half = at + 2 * w + 4; // e_ehsize, after e_flags
        e_.put(file_, half, e_.is64 ? 64 : 52, 2);
        e_.put(file_, half + 2, segments_.empty() ? 0 : phentsize, 2);
        e_.put(file_, half + 4, extended_segments ? 0xffff : segments_.size(), 2);
        e_.put(file_, half + 6, no_section_headers ? 0 : shentsize, 2);
        e_.put(file_, half + 8, no_section_headers || extended_sections ? 0 : sections_.size(), 2);
        e_.put(file_, half + 10, extended_sections ? 0xffff : shstrndx, 2);
        return file_;
    }

private:
    encoding e_;
    std::uint16_t machine_;
    bytes file_;
    std::vector<section_def> sections_;
    std::vector<std::uint32_t> name_offsets_;
    std::vector<segment_def> segments_;
};

// Where the ELF header's fields are, for the tests that break one.
inline std::size_t e_phoff_at(const encoding &e) { return e.is64 ? 32 : 28; }
inline std::size_t e_shoff_at(const encoding &e) { return e.is64 ? 40 : 32; }
inline std::size_t e_phentsize_at(const encoding &e) { return e.is64 ? 54 : 42; }
inline std::size_t e_phnum_at(const encoding &e) { return e.is64 ? 56 : 44; }
inline std::size_t e_shentsize_at(const encoding &e) { return e.is64 ? 58 : 46; }
inline std::size_t e_shnum_at(const encoding &e) { return e.is64 ? 60 : 48; }

// A dynamic symbol.  The defaults: a global function defined in section 1,
// at an address other than 0, which loaders take for none.
struct symbol_def {
    std::string name;
    std::uint64_t value = 0x1000;
    std::uint64_t size = 0;
    unsigned char info = 0x12; // STB_GLOBAL << 4 | STT_FUNC
    std::uint16_t shndx = 1;
};

// A string table of the names and a symbol table of the symbols, symbol 0
// first: the contents of .dynstr and .dynsym.
struct symbol_contents {
    bytes strings, symbols;
};
inline symbol_contents symbols_of(const encoding &e, const std::vector<symbol_def> &syms)
{
    symbol_contents c{{0}, {}};
    c.symbols.resize(e.is64 ? 24 : 16, 0);
    for (const symbol_def &s : syms) {
        std::uint64_t name = c.strings.size();
        c.strings.insert(c.strings.end(), s.name.begin(), s.name.end());
        c.strings.push_back(0);
        e.append(c.symbols, name, 4);
        if (e.is64) {
            c.symbols.push_back(s.info);
            c.symbols.push_back(0); // st_other
            e.append(c.symbols, s.shndx, 2);
            e.append(c.symbols, s.value, 8);
            e.append(c.symbols, s.size, 8);
        } else {
            e.append(c.symbols, s.value, 4);
            e.append(c.symbols, s.size, 4);
            c.symbols.push_back(s.info);
            c.symbols.push_back(0);
            e.append(c.symbols, s.shndx, 2);
        }
    }
    return c;
}

inline std::uint32_t elf_hash_of(const std::string &name)
{
    return plain_elf_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}
inline std::uint32_t gnu_hash_of(const std::string &name)
{
    return plain_gnu_hash(reinterpret_cast<const unsigned char *>(name.c_str()));
}

// A SysV table as its words: nbucket, nchain, the buckets, the chains.
struct sysv_words {
    std::vector<std::uint64_t> words;

    std::uint64_t nbucket() const { return words[0]; }
    std::uint64_t &bucket(std::uint64_t b) { return words[static_cast<std::size_t>(2 + b)]; }
    std::uint64_t &chain(std::uint64_t i)
    {
        return words[static_cast<std::size_t>(2 + words[0] + i)];
    }

    // As linkers chain it: each symbol at the head of its bucket's chain,
    // in turn, so that a chain runs from the highest index down.  names[i]
    // is symbol i's (names[0] is symbol 0's, never chained).
    sysv_words(const std::vector<std::string> &names, std::uint64_t nbucket)
        : sysv_words(names, nbucket, every_symbol(names.size()))
    {
    }
    // As a linker enters the symbols `entered`, in that order.
    sysv_words(const std::vector<std::string> &names, std::uint64_t nbucket,
               const std::vector<std::size_t> &entered)
        : words(static_cast<std::size_t>(2 + nbucket + names.size()), 0)
    {
        words[0] = nbucket;
        words[1] = names.size();
        for (std::size_t i : entered) {
            std::uint64_t b = elf_hash_of(names[i]) % nbucket;
            chain(i) = bucket(b);
            bucket(b) = i;
        }
    }
    static std::vector<std::size_t> every_symbol(std::size_t n)
    {
        std::vector<std::size_t> all;
        for (std::size_t i = 1; i < n; ++i)
            all.push_back(i);
        return all;
    }
    bytes encode(const encoding &e, std::size_t word_size) const
    {
        bytes b;
        for (std::uint64_t v : words)
            e.append(b, v, word_size);
        return b;
    }
};

// A GNU table as its fields.  Linkers sort the symbols from symoffset on by
// bucket; sorted_by_bucket gives that order of the names.
struct gnu_words {
    std::uint32_t nbuckets = 0, symoffset = 0, bloom_size = 0, bloom_shift = 0;
    std::vector<std::uint64_t> bloom;
    std::vector<std::uint32_t> buckets, chains;

    static std::vector<std::string> sorted_by_bucket(std::vector<std::string> names,
                                                     std::uint32_t nbuckets)
    {
        std::stable_sort(names.begin(), names.end(),
                         [&](const std::string &a, const std::string &b) {
                             return gnu_hash_of(a) % nbuckets < gnu_hash_of(b) % nbuckets;
                         });
        return names;
    }

    // names[i] is symbol i's; those from symoffset on must be sorted by
    // bucket.  bloom_bits: 32 or 64, the class's.
    gnu_words(const std::vector<std::string> &names, std::uint32_t symoffset_,
              std::uint32_t nbuckets_, std::uint32_t bloom_size_, std::uint32_t bloom_shift_,
              std::size_t bloom_bits)
        : nbuckets(nbuckets_), symoffset(symoffset_), bloom_size(bloom_size_),
          bloom_shift(bloom_shift_), bloom(bloom_size_, 0), buckets(nbuckets_, 0)
    {
        for (std::size_t i = symoffset; i < names.size(); ++i) {
            std::uint32_t h = gnu_hash_of(names[i]);
            std::uint32_t b = h % nbuckets;
            if (buckets[b] == 0)
                buckets[b] = static_cast<std::uint32_t>(i);
            bool last = i + 1 == names.size() || gnu_hash_of(names[i + 1]) % nbuckets != b;
            chains.push_back((h & ~1u) | (last ? 1u : 0u));
            set_bloom(h, bloom_bits);
        }
    }
    void set_bloom(std::uint32_t h, std::size_t c)
    {
        bloom[(h / c) % bloom_size] |= std::uint64_t{1} << (h % c) |
                                       std::uint64_t{1} << ((h >> bloom_shift) % c);
    }
    std::uint32_t &chain_of(std::size_t symbol) { return chains[symbol - symoffset]; }

    bytes encode(const encoding &e) const
    {
        bytes b;
        for (std::uint32_t v : {nbuckets, symoffset, bloom_size, bloom_shift})
            e.append(b, v, 4);
        for (std::uint64_t v : bloom)
            e.append(b, v, e.address_size());
        for (std::uint32_t v : buckets)
            e.append(b, v, 4);
        for (std::uint32_t v : chains)
            e.append(b, v, 4);
        return b;
    }
};

// A MIPS xhash table: the GNU layout over positions of its own, from
// symoffset on in the order of their buckets, then a translation entry per
// position, the .dynsym index of its symbol.  .dynsym keeps its own order,
// the hashed symbols and those the table leaves out mixed.
struct xhash_words {
    std::vector<std::uint32_t> translation;
    gnu_words gnu;

    // names[i] is symbol i's; hashed, the symbols the table holds.
    xhash_words(const std::vector<std::string> &names, std::vector<std::uint32_t> hashed,
                std::uint32_t nbuckets, std::uint32_t bloom_size, std::uint32_t bloom_shift,
                std::size_t bloom_bits)
        : translation(by_bucket(names, std::move(hashed), nbuckets)),
          gnu(positions(names, translation),
              static_cast<std::uint32_t>(names.size() - translation.size()), nbuckets, bloom_size,
              bloom_shift, bloom_bits)
    {
    }
    std::uint32_t symoffset() const { return gnu.symoffset; }
    bytes encode(const encoding &e) const
    {
        bytes b = gnu.encode(e);
        for (std::uint32_t v : translation)
            e.append(b, v, 4);
        return b;
    }

private:
    static std::vector<std::uint32_t> by_bucket(const std::vector<std::string> &names,
                                                std::vector<std::uint32_t> hashed,
                                                std::uint32_t nbuckets)
    {
        std::stable_sort(hashed.begin(), hashed.end(), [&](std::uint32_t a, std::uint32_t b) {
            return gnu_hash_of(names[a]) % nbuckets < gnu_hash_of(names[b]) % nbuckets;
        });
        return hashed;
    }
    // The name at each position, the positions below symoffset unnamed.
    static std::vector<std::string> positions(const std::vector<std::string> &names,
                                              const std::vector<std::uint32_t> &translation)
    {
        std::vector<std::string> at(names.size() - translation.size());
        for (std::uint32_t s : translation)
            at.push_back(names[s]);
        return at;
    }
};

} // namespace elfhash_test

#endif
