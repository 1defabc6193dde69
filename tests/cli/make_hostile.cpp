// SPDX-License-Identifier: MIT
// Writes the crafted ELF files that once defeated `elfhash --check`, small
// but built to cost a naive checker quadratic time or unbounded memory, and
// one large sound table to check while things go wrong around it:
//   make_hostile CASE OUT
// Each is a 64-bit little-endian shared object with just the sections the
// check reads: .dynstr, .dynsym, SysV hash tables and .shstrtab.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

void put(bytes &b, std::size_t at, std::uint64_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void append(bytes &b, std::uint64_t v, std::size_t width)
{
    b.resize(b.size() + width);
    put(b, b.size() - width, v, width);
}

struct section_header {
    std::uint32_t name, type, link;
    std::uint64_t offset, size, entsize;
    std::uint32_t info;
};

struct program_header {
    std::uint32_t type;
    std::uint64_t offset, address, size;
};

constexpr std::uint32_t sht_strtab = 3, sht_hash = 5, sht_dynsym = 11, sht_gnu_hash = 0x6ffffff6;
constexpr std::uint32_t sht_gnu_verdef = 0x6ffffffd, sht_gnu_versym = 0x6fffffff;
constexpr std::uint32_t pt_load = 1, pt_dynamic = 2;
constexpr std::size_t ehdr_size = 64, shdr_size = 64, phdr_size = 56, sym_size = 24;
constexpr std::size_t pn_xnum = 0xffff;

class elf_writer {
public:
    elf_writer() : file_(ehdr_size, 0) { sections_.push_back({}); }

    // Adds a section; returns its index.
    std::size_t add(const char *name, std::uint32_t type, std::uint32_t link,
                    std::uint64_t entsize, const bytes &contents)
    {
        std::uint64_t offset = place(contents);
        return add_header(name, type, link, entsize, offset, contents.size());
    }
    std::size_t add_header(const char *name, std::uint32_t type, std::uint32_t link,
                           std::uint64_t entsize, std::uint64_t offset, std::uint64_t size)
    {
        sections_.push_back({name_offset(name), type, link, offset, size, entsize, 0});
        return sections_.size() - 1;
    }
    // sh_info: the record count of a version definition section.
    void set_info(std::size_t section, std::uint32_t info) { sections_[section].info = info; }
    // Names a section by the bytes of another's name, as a crafted file may.
    void share_name(std::size_t section, std::size_t with)
    {
        sections_[section].name = sections_[with].name;
    }
    void add_segment(std::uint32_t type, std::uint64_t offset, std::uint64_t address,
                     std::uint64_t size)
    {
        segments_.push_back({type, offset, address, size});
    }
    std::uint64_t place(const bytes &contents)
    {
        while (file_.size() % 8 != 0)
            file_.push_back(0);
        std::uint64_t offset = file_.size();
        file_.insert(file_.end(), contents.begin(), contents.end());
        return offset;
    }

    // extended: e_shnum 0 and e_shstrndx SHN_XINDEX, the real values in
    // section 0, as files with 0xff00 sections or more must have them.
    // PN_XNUM segments or more are counted there too.
    bytes finish(bool extended)
    {
        std::size_t shstrndx = add("", sht_strtab, 0, 0, names_);
        sections_[shstrndx].name = 0;
        if (extended) {
            sections_[0].size = sections_.size();
            sections_[0].link = static_cast<std::uint32_t>(shstrndx);
        }
        if (segments_.size() >= pn_xnum)
            sections_[0].info = static_cast<std::uint32_t>(segments_.size());
        std::uint64_t phoff = place({});
        for (const program_header &p : segments_) {
            std::size_t h = file_.size();
            file_.resize(h + phdr_size, 0);
            put(file_, h, p.type, 4);
            put(file_, h + 8, p.offset, 8);
            put(file_, h + 16, p.address, 8);
            put(file_, h + 32, p.size, 8);
            put(file_, h + 40, p.size, 8); // p_memsz
        }
        std::uint64_t shoff = place({});
        for (const section_header &s : sections_) {
            std::size_t h = file_.size();
            file_.resize(h + shdr_size, 0);
            put(file_, h, s.name, 4);
            put(file_, h + 4, s.type, 4);
            put(file_, h + 24, s.offset, 8);
            put(file_, h + 32, s.size, 8);
            put(file_, h + 40, s.link, 4);
            put(file_, h + 44, s.info, 4);
            put(file_, h + 56, s.entsize, 8);
        }
        const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 2, 1, 1};
        std::memcpy(file_.data(), ident, sizeof ident);
        put(file_, 16, 3, 2);    // ET_DYN
        put(file_, 18, 62, 2);   // EM_X86_64
        put(file_, 20, 1, 4);    // EV_CURRENT
        if (!segments_.empty()) {
            put(file_, 32, phoff, 8);
            put(file_, 54, phdr_size, 2);
            put(file_, 56, std::min(segments_.size(), pn_xnum), 2);
        }
        put(file_, 40, shoff, 8);
        put(file_, 52, ehdr_size, 2);
        put(file_, 58, shdr_size, 2);
        put(file_, 60, extended ? 0 : sections_.size(), 2);
        put(file_, 62, extended ? 0xffff : shstrndx, 2);
        return file_;
    }

private:
    std::uint32_t name_offset(const char *name)
    {
        std::uint32_t at = static_cast<std::uint32_t>(names_.size());
        names_.insert(names_.end(), name, name + std::strlen(name) + 1);
        return at;
    }

    bytes file_;
    bytes names_{0};
    std::vector<section_header> sections_;
    std::vector<program_header> segments_;
};

// A symbol table of global functions whose names sit at the given offsets
// of strings, and its string table: sections 1 and 2.
void add_symbols(elf_writer &w, const bytes &strings, const std::vector<std::uint32_t> &names)
{
    bytes syms(sym_size, 0); // symbol 0
    for (std::uint32_t name : names) {
        std::size_t at = syms.size();
        syms.resize(at + sym_size, 0);
        put(syms, at, name, 4);
        syms[at + 4] = 0x12; // STB_GLOBAL, STT_FUNC
        put(syms, at + 6, 1, 2); // defined in section 1
        put(syms, at + 8, 0x1000, 8); // st_value: loaders pass over a 0
    }
    w.add(".dynstr", sht_strtab, 0, 0, strings);
    w.add(".dynsym", sht_dynsym, 1, sym_size, syms);
}

bytes hash_words(const std::vector<std::uint32_t> &words)
{
    bytes b;
    for (std::uint32_t v : words)
        append(b, v, 4);
    return b;
}

// n symbols named s1, s2, ..., sn.
void add_numbered_symbols(elf_writer &w, std::size_t n)
{
    bytes strings{0};
    std::vector<std::uint32_t> names;
    for (std::size_t i = 1; i <= n; ++i) {
        names.push_back(static_cast<std::uint32_t>(strings.size()));
        std::string s = "s" + std::to_string(i);
        strings.insert(strings.end(), s.begin(), s.end() + 1);
    }
    add_symbols(w, strings, names);
}

// Every one of n buckets starts the same chain 1 -> 2 -> ... -> n.  Walking
// each bucket's chain costs n * n steps.
bytes merged_chains(std::size_t n)
{
    elf_writer w;
    add_numbered_symbols(w, n);
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(n),
                                     static_cast<std::uint32_t>(n + 1)};
    words.insert(words.end(), n, 1);
    words.push_back(0);
    for (std::uint32_t i = 1; i <= n; ++i)
        words.push_back(i == n ? 0 : i + 1);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// One bucket, empty, and count symbols that all have the same name of
// length bytes: every one is unreachable and printed.
bytes repeated_names(std::size_t count, std::size_t length, unsigned char byte = 'A')
{
    bytes strings{0};
    strings.insert(strings.end(), length, byte);
    strings.push_back(0);
    elf_writer w;
    add_symbols(w, strings, std::vector<std::uint32_t>(count, 1));
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(count + 1), 0};
    words.insert(words.end(), count + 1, 0);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// count symbols of one name of length bytes `byte`, all in bucket 0's
// chain, count -> ... -> 1: a dump lists each.
bytes chained_names(std::size_t count, std::size_t length, unsigned char byte)
{
    bytes strings{0};
    strings.insert(strings.end(), length, byte);
    strings.push_back(0);
    elf_writer w;
    add_symbols(w, strings, std::vector<std::uint32_t>(count, 1));
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(count + 1),
                                     static_cast<std::uint32_t>(count), 0};
    for (std::uint32_t i = 1; i <= count; ++i)
        words.push_back(i - 1);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// A sound table of n symbols in one chain, and copies section headers of
// .hash that all point at its bytes.
bytes many_tables(std::size_t copies, std::size_t n)
{
    elf_writer w;
    add_numbered_symbols(w, n);
    // nbucket 1: every symbol is in bucket 0, in one chain n -> ... -> 1.
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(n + 1),
                                     static_cast<std::uint32_t>(n), 0};
    for (std::uint32_t i = 1; i <= n; ++i)
        words.push_back(i - 1);
    bytes table = hash_words(words);
    std::uint64_t offset = w.place(table);
    for (std::size_t k = 0; k < copies; ++k)
        w.add_header(".hash", sht_hash, 2, 4, offset, table.size());
    return w.finish(false);
}

// Names of each length given, all in an empty bucket so that each is
// printed as unreachable.
bytes long_names(const std::vector<std::size_t> &lengths)
{
    bytes strings{0};
    std::vector<std::uint32_t> names;
    char c = 'a';
    for (std::size_t length : lengths) {
        names.push_back(static_cast<std::uint32_t>(strings.size()));
        strings.insert(strings.end(), length, static_cast<unsigned char>(c++));
        strings.push_back(0);
    }
    elf_writer w;
    add_symbols(w, strings, names);
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(names.size() + 1), 0};
    words.insert(words.end(), names.size() + 1, 0);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// More sections than e_shnum can count, so that the count and the index of
// the section name table are in section 0 and the hash table, past 0xff00,
// is found only through them.  Its one symbol is in the wrong bucket.
bytes extended_numbering(std::size_t sections)
{
    bytes strings{0, 'x', 0};
    elf_writer w;
    add_symbols(w, strings, {1});
    while (w.add_header("", 1, 0, 0, 0, 0) + 2 < sections) // SHT_PROGBITS, empty
        ;
    // elf_hash("x") is 0x78, so bucket 0 of 2; it is put in bucket 1.
    w.add(".hash", sht_hash, 2, 4, hash_words({2, 2, 0, 1, 0, 0}));
    return w.finish(true);
}

// n symbols named by the n longest suffixes of one string of length bytes,
// all in the one chain of a sound table: hashing each name once costs
// n * length bytes.
bytes suffix_names(std::size_t n, std::size_t length)
{
    bytes strings{0};
    strings.insert(strings.end(), length, 'S');
    strings.push_back(0);
    std::vector<std::uint32_t> names;
    for (std::uint32_t k = 1; k <= n; ++k)
        names.push_back(k);
    elf_writer w;
    add_symbols(w, strings, names);
    // The names differ only in length, and bucket 0 of 1 holds them all.
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(n + 1),
                                     static_cast<std::uint32_t>(n), 0};
    for (std::uint32_t i = 1; i <= n; ++i)
        words.push_back(i - 1);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// n symbols of distinct names of 7 bytes that all have one ELF hash, in the
// one chain of a sound table: told apart pairwise, they would cost n * n
// comparisons.  While it stays below 2^28 the hash of 7 bytes is their sum,
// byte k weighing 16^(6-k): a byte one more and the next 16 less leave it
// as it is.  (n is at most 8^6.)
bytes same_hash_names(std::size_t n)
{
    bytes strings{0};
    std::vector<std::uint32_t> names;
    for (std::size_t k = 0; k < n; ++k) {
        names.push_back(static_cast<std::uint32_t>(strings.size()));
        int move[7] = {}; // of each byte up, and 16 of the next down: 0 to 7
        for (std::size_t i = 0, v = k; i < 6; ++i, v /= 8)
            move[i] = static_cast<int>(v % 8);
        for (int i = 0; i < 7; ++i)
            strings.push_back(static_cast<unsigned char>((i == 0 ? 8 : 0x80) + move[i] -
                                                         16 * (i > 0 ? move[i - 1] : 0)));
        strings.push_back(0);
    }
    elf_writer w;
    add_symbols(w, strings, names);
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(n + 1),
                                     static_cast<std::uint32_t>(n), 0};
    for (std::uint32_t i = 1; i <= n; ++i)
        words.push_back(i - 1);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// n symbols of one name in the one chain of a table: a lookup of it stops
// at the first the walk meets, and each of the others is unreachable.
bytes one_name(std::size_t n)
{
    return chained_names(n, 1, 'o');
}

// copies GNU tables of 28 bytes, each its own, over one symbol table of n
// symbols: every table checks all of them.
bytes shared_symbols(std::size_t copies, std::size_t n)
{
    elf_writer w;
    add_numbered_symbols(w, n);
    // nbuckets 1, symoffset past the symbols, one Bloom word, an empty bucket.
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(n + 1), 1, 6, 0, 0, 0};
    for (std::size_t k = 0; k < copies; ++k)
        w.add(".gnu.hash", sht_gnu_hash, 2, 0, hash_words(words));
    return w.finish(false);
}

// copies symbol tables of one symbol each over one string table of length
// bytes whose only zero is its first: each, with a table of its own, once
// scanned it back to that zero.
bytes shared_strings(std::size_t copies, std::size_t length)
{
    elf_writer w;
    bytes strings{0};
    strings.insert(strings.end(), length, 'T');
    std::size_t strtab = w.add(".dynstr", sht_strtab, 0, 0, strings);
    bytes syms(2 * sym_size, 0);
    syms[sym_size + 4] = 0x12; // symbol 1: "", STB_GLOBAL, STT_FUNC
    put(syms, sym_size + 6, 1, 2);
    put(syms, sym_size + 8, 0x1000, 8);
    for (std::size_t k = 0; k < copies; ++k) {
        std::size_t symtab =
            w.add(".dynsym", sht_dynsym, static_cast<std::uint32_t>(strtab), sym_size, syms);
        w.add(".hash", sht_hash, static_cast<std::uint32_t>(symtab), 4,
              hash_words({1, 2, 1, 0, 0}));
    }
    return w.finish(false);
}

// count PT_LOAD segments (so many that the count is in section 0), none of
// which maps the address of DT_HASH, and the dynamic segment, in a last one.
bytes many_segments(std::size_t count)
{
    elf_writer w;
    // DT_HASH, DT_SYMTAB, DT_STRTAB, DT_STRSZ, DT_NULL
    const std::uint64_t entries[] = {4, 0xdead0000, 6, 0x100000, 5, 0x100000, 10, 1, 0, 0};
    bytes dynamic;
    for (std::uint64_t v : entries)
        append(dynamic, v, 8);
    std::uint64_t at = w.place(dynamic);
    for (std::size_t k = 0; k + 1 < count; ++k)
        w.add_segment(pt_load, 0, 0x200000 + 0x1000 * k, 16);
    w.add_segment(pt_load, at, 0x100000, dynamic.size());
    w.add_segment(pt_dynamic, at, 0x100000, dynamic.size());
    return w.finish(false);
}

// The ELF hash of a name, which version records carry.
std::uint32_t name_hash(const bytes &strings, std::uint32_t name)
{
    std::uint32_t h = 0;
    for (std::size_t i = name; strings[i] != 0; ++i) {
        h = (h << 4) + strings[i];
        std::uint32_t top = h & 0xf0000000u;
        h ^= top >> 24;
        h &= ~top;
    }
    return h;
}

// A version definition chain (.gnu.version_d) of the records given (index,
// flags, name offset), each with its one auxiliary record right after it.
struct version_record {
    std::uint16_t index, flags;
    std::uint32_t name;
};
bytes verdef_chain(const bytes &strings, const std::vector<version_record> &records)
{
    bytes b;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const version_record &r = records[k];
        append(b, 1, 2); // vd_version
        append(b, r.flags, 2);
        append(b, r.index, 2);
        append(b, 1, 2); // vd_cnt
        append(b, name_hash(strings, r.name), 4);
        append(b, 20, 4); // vd_aux
        append(b, k + 1 == records.size() ? 0 : 28, 4); // vd_next
        append(b, r.name, 4); // vda_name
        append(b, 0, 4);      // vda_next
    }
    return b;
}

constexpr std::uint16_t ver_flg_base = 1, versym_hidden = 0x8000;

// A string table: a zero, then each name with its zero; the offsets go to at.
bytes string_table(const std::vector<std::string> &names, std::vector<std::uint32_t> &at)
{
    bytes b{0};
    for (const std::string &n : names) {
        at.push_back(static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
    }
    return b;
}

// count symbols, all named x, of one version whose name has length bytes,
// in the one empty bucket of a table: each unreachable, each printed with
// its version; a lookup of x meets them all in the symbol table.
bytes shared_version(std::size_t count, std::size_t length)
{
    std::vector<std::uint32_t> at;
    bytes strings = string_table({"x", "lib.so", std::string(length, 'V')}, at);
    elf_writer w;
    add_symbols(w, strings, std::vector<std::uint32_t>(count, at[0]));
    bytes versym;
    append(versym, 0, 2);
    for (std::size_t i = 0; i < count; ++i)
        append(versym, 2, 2);
    w.add(".gnu.version", sht_gnu_versym, 2, 2, versym);
    std::size_t d = w.add(".gnu.version_d", sht_gnu_verdef, 1, 0,
                          verdef_chain(strings, {{1, ver_flg_base, at[1]}, {2, 0, at[2]}}));
    w.set_info(d, 2);
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(count + 1), 0};
    words.insert(words.end(), count + 1, 0);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// A SysV table whose section is named by length bytes 0x01 (the command
// reads 256 of them), and whose count symbols x all miss it: each symbol's
// line, or object, names the table.
bytes long_section_name(std::size_t count, std::size_t length)
{
    bytes strings{0, 'x', 0};
    elf_writer w;
    add_symbols(w, strings, std::vector<std::uint32_t>(count, 1));
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(count + 1), 0};
    words.insert(words.end(), count + 1, 0);
    w.add(std::string(length, '\x01').c_str(), sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// copies SysV tables (sound) over one symbol table of one symbol, each of
// bytes of its own, their sections all named by the bytes of one name of
// length bytes 0x01.
bytes shared_section_name(std::size_t copies, std::size_t length)
{
    bytes strings{0, 'x', 0};
    elf_writer w;
    add_symbols(w, strings, {1});
    const bytes table = hash_words({1, 2, 1, 0, 0});
    std::size_t first = w.add(std::string(length, '\x01').c_str(), sht_hash, 2, 4, table);
    for (std::size_t k = 1; k < copies; ++k)
        w.share_name(w.add("", sht_hash, 2, 4, table), first);
    return w.finish(false);
}

// copies symbol tables of one symbol each, over one string table, each
// with its versym table and its SysV table (sound), all of the version
// definitions given: every symbol is of the last one's index.
bytes tables_of_one_verdef(std::size_t copies, const std::vector<std::uint16_t> &indexes)
{
    std::vector<std::uint32_t> at;
    bytes strings = string_table({"x", "lib.so", "V"}, at);
    elf_writer w;
    w.add(".dynstr", sht_strtab, 0, 0, strings);
    std::vector<version_record> records{{1, ver_flg_base, at[1]}};
    for (std::uint16_t index : indexes)
        records.push_back({index, 0, at[2]});
    std::size_t d = w.add(".gnu.version_d", sht_gnu_verdef, 1, 0, verdef_chain(strings, records));
    w.set_info(d, static_cast<std::uint32_t>(records.size()));
    bytes syms(2 * sym_size, 0);
    put(syms, sym_size, at[0], 4);
    syms[sym_size + 4] = 0x12; // STB_GLOBAL, STT_FUNC
    put(syms, sym_size + 6, 1, 2);
    put(syms, sym_size + 8, 0x1000, 8);
    bytes versym;
    append(versym, 0, 2);
    append(versym, indexes.back(), 2);
    for (std::size_t k = 0; k < copies; ++k) {
        std::uint32_t symtab =
            static_cast<std::uint32_t>(w.add(".dynsym", sht_dynsym, 1, sym_size, syms));
        w.add(".gnu.version", sht_gnu_versym, symtab, 2, versym);
        w.add(".hash", sht_hash, symtab, 4, hash_words({1, 2, 1, 0, 0}));
    }
    return w.finish(false);
}

// copies symbol tables of one symbol each (named ""), each with its SysV
// table and its own string table section, all at one offset, of sizes
// length, length - 1, ...: the only zero is the first byte.
bytes string_table_sizes(std::size_t copies, std::size_t length)
{
    elf_writer w;
    bytes strings{0};
    strings.insert(strings.end(), length - 1, 'T');
    std::uint64_t offset = w.place(strings);
    bytes syms(2 * sym_size, 0);
    syms[sym_size + 4] = 0x12;
    put(syms, sym_size + 6, 1, 2);
    put(syms, sym_size + 8, 0x1000, 8);
    for (std::size_t k = 0; k < copies; ++k) {
        std::size_t strtab = w.add_header(".dynstr", sht_strtab, 0, 0, offset, length - k);
        std::size_t symtab =
            w.add(".dynsym", sht_dynsym, static_cast<std::uint32_t>(strtab), sym_size, syms);
        w.add(".hash", sht_hash, static_cast<std::uint32_t>(symtab), 4,
              hash_words({1, 2, 1, 0, 0}));
    }
    return w.finish(false);
}

// count symbols named a, of version V (hidden or not), in the one chain of
// a sound table, and a version W that none has: a lookup of a@W passes
// over them all.
bytes one_name_chain(std::size_t count)
{
    std::vector<std::uint32_t> at;
    bytes strings = string_table({"a", "lib.so", "V", "W"}, at);
    elf_writer w;
    add_symbols(w, strings, std::vector<std::uint32_t>(count, at[0]));
    bytes versym;
    append(versym, 0, 2);
    for (std::size_t i = 0; i < count; ++i)
        append(versym, i % 2 ? 2 : 2 | versym_hidden, 2);
    w.add(".gnu.version", sht_gnu_versym, 2, 2, versym);
    std::size_t d =
        w.add(".gnu.version_d", sht_gnu_verdef, 1, 0,
              verdef_chain(strings, {{1, ver_flg_base, at[1]}, {2, 0, at[2]}, {3, 0, at[3]}}));
    w.set_info(d, 3);
    std::vector<std::uint32_t> words{1, static_cast<std::uint32_t>(count + 1),
                                     static_cast<std::uint32_t>(count), 0};
    for (std::uint32_t i = 1; i <= count; ++i)
        words.push_back(i - 1);
    w.add(".hash", sht_hash, 2, 4, hash_words(words));
    return w.finish(false);
}

// count versym section headers, each linked to a section of its own, and
// no hash table.
bytes version_sections(std::size_t count)
{
    elf_writer w;
    for (std::size_t k = 0; k < count; ++k)
        w.add_header("", sht_gnu_versym, static_cast<std::uint32_t>(k + 2), 2, 0, 0);
    return w.finish(true);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_hostile CASE OUT\n");
        return 2;
    }
    std::string c = argv[1];
    bytes file;
    if (c == "merged-chains")
        file = merged_chains(30000);
    else if (c == "repeated-names")
        file = repeated_names(4000, 256 * 1024);
    else if (c == "many-tables")
        file = many_tables(16000, 10000);
    else if (c == "long-chain") // sound, and enough symbols to hash on 8 threads
        file = many_tables(1, 100000);
    else if (c == "name-at-cap")
        file = long_names({4096, 4097});
    else if (c == "extended-numbering")
        file = extended_numbering(0xff00 + 100);
    else if (c == "many-segments")
        file = many_segments(70000);
    else if (c == "suffix-names")
        file = suffix_names(1 << 16, 1 << 17);
    else if (c == "suffix-names-at-floor") // names of 65.5 MB in all, just within the floor
        file = suffix_names(500, 1 << 17);
    else if (c == "shared-symbols")
        file = shared_symbols(2000, 100000);
    else if (c == "same-hash-names")
        file = same_hash_names(200000);
    else if (c == "one-name")
        file = one_name(100000);
    else if (c == "shared-strings")
        file = shared_strings(2000, 8 << 20);
    else if (c == "shared-version") // 8,000 unreachable symbols of one version of 128 KiB
        file = shared_version(8000, 128 << 10);
    else if (c == "shared-long-name") // 60,000 unreachable symbols of one name of 4096 0x01 bytes
        file = repeated_names(60000, 4096, 1);
    else if (c == "chained-long-name") // 60,000 symbols of one name of 4096 0x01 bytes in one chain
        file = chained_names(60000, 4096, 1);
    else if (c == "long-section-name") // 8,000 unreachable symbols of a table of a long name
        file = long_section_name(8000, 256 << 10);
    else if (c == "shared-section-name") // 4,000 tables whose sections share one long name
        file = shared_section_name(4000, 256 << 10);
    else if (c == "versions-per-table") // 2,000 symbol tables of one version, of index 32,767
        file = tables_of_one_verdef(2000, {32767});
    else if (c == "shared-verdef") // 4,000 symbol tables over one chain of 24,000 versions
        file = tables_of_one_verdef(4000, [] {
            std::vector<std::uint16_t> indexes;
            for (std::uint16_t i = 2; i < 24002; ++i)
                indexes.push_back(i);
            return indexes;
        }());
    else if (c ==
             "string-table-sizes") // 8,000 string tables of 8 MiB, 8 MiB - 1, ... at one offset
        file = string_table_sizes(8000, 8 << 20);
    else if (c == "one-name-chain") // 500,000 symbols a@V in one chain
        file = one_name_chain(500000);
    else if (c == "version-sections") // 1,000,000 versym sections, no hash table
        file = version_sections(1000000);
    else {
        std::fprintf(stderr, "make_hostile: unknown case %s\n", c.c_str());
        return 2;
    }
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    return 0;
}
