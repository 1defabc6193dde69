// SPDX-License-Identifier: MIT
// Makes a broken copy of a linked fixture, one fault per mode, for the tests
// of `elfhash --check`:
//   corrupt_elf MODE[+MODE...] IN OUT [NAME]
// NAME (the symbol of the modes that take one, such as "move") is written as
// the command prints it, \xHH for a byte outside printable ASCII.  Modes
// joined by + are applied in turn.  A mode is a named fault below, or a
// write of one field, PLACE.FIELD=VALUE (VALUE decimal or 0x hex):
//   file.size         the file cut, or grown with zeros, to VALUE bytes
//   ehdr.F            a field of the ELF header: e_type, e_machine, e_phoff, e_shoff,
//                     e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx
//   sysv.F, gnu.F,    a field of the first SHT_HASH, SHT_GNU_HASH or
//   xhash.F           SHT_MIPS_XHASH section's header (sh_type, sh_addr,
//                     sh_offset, sh_size, sh_link, sh_info, sh_entsize), or of
//                     its table's header: nbucket, nchain (SysV); nbuckets,
//                     symoffset, bloom_size, bloom_shift (the others)
//   verneed.F         a field of the first Verneed record: vn_version, vn_cnt,
//                     vn_file, vn_aux, vn_next
//   dynamic.DT_X      the value of the dynamic entry of tag DT_X
// It finds its way with the command's own reader, so the copy differs from
// the fixture only in the field the mode names.
#include "dynamic_segment.hpp"
#include "elf_file.hpp"
#include "file_tables.hpp"
#include "input_file.hpp"
#include "relocations.hpp"
#include "symbol_versions.hpp"

#include "elfhash.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using elfhash::cli::elf_file;
using elfhash::cli::section;

std::vector<unsigned char> read_file(const char *path)
{
    elfhash::cli::input_file in(path);
    in.load();
    return std::vector<unsigned char>(in.data(), in.data() + in.size());
}

struct fixture {
    std::vector<unsigned char> bytes;
    elf_file file;
    section hash;
    section syms;
    section strs;
    std::uint64_t w; // hash word size

    // type: the kind of hash table to work on, SHT_HASH or SHT_GNU_HASH.
    fixture(std::vector<unsigned char> b, std::uint32_t type)
        : bytes(std::move(b)), file(bytes.data(), bytes.size()), hash(find_hash(file, type)),
          syms(file.linked(hash, "symbol table")), strs(file.linked(syms, "string table")),
          w(hash.entsize)
    {
    }

    static section find_hash(const elf_file &f, std::uint32_t type)
    {
        for (std::size_t i = 0; i < f.section_count(); ++i)
            if (f.section_at(i).type == type)
                return f.section_at(i);
        if (type == elfhash::cli::sht_hash) // a mode for any kind
            return find_hash(f, elfhash::cli::sht_gnu_hash);
        if (type == elfhash::cli::sht_gnu_hash)
            return find_hash(f, elfhash::cli::sht_mips_xhash);
        throw elfhash::cli::elf_error("the fixture has no hash table of that kind");
    }

    // Another section, not one the check reads, to be made a second table.
    section spare_section() const
    {
        for (std::size_t i = 1; i < file.section_count(); ++i) {
            section s = file.section_at(i);
            if (s.index != hash.index && s.index != syms.index && s.index != strs.index &&
                s.index != get(file.fields().e_shstrndx, 2))
                return s;
        }
        throw elfhash::cli::elf_error("the fixture has no spare section");
    }

    std::uint64_t get(std::uint64_t offset, std::size_t width) const
    {
        return file.read(static_cast<std::size_t>(offset), width);
    }
    void put(std::uint64_t offset, std::size_t width, std::uint64_t v)
    {
        for (std::size_t i = 0; i < width; ++i) {
            std::size_t k = file.big_endian() ? width - 1 - i : i;
            bytes[static_cast<std::size_t>(offset) + k] = static_cast<unsigned char>(v >> (8 * i));
        }
    }
    std::uint64_t max_addr() const
    {
        return file.fields().addr_size == 8 ? ~std::uint64_t{0} : 0xffffffffu;
    }

    // The SysV table's words: 0 nbucket, 1 nchain, then buckets, then chains.
    // A fixture whose table is of another kind has none: read as SysV
    // words, its bytes make chains that may never end.
    std::uint64_t word_offset(std::uint64_t k) const
    {
        if (hash.type != elfhash::cli::sht_hash)
            throw elfhash::cli::elf_error(
                "the fixture has no SysV hash table, which this mode changes");
        return hash.offset + k * w;
    }
    std::uint64_t word(std::uint64_t k) const
    {
        return get(word_offset(k), static_cast<std::size_t>(w));
    }
    void set_word(std::uint64_t k, std::uint64_t v)
    {
        put(word_offset(k), static_cast<std::size_t>(w), v);
    }
    std::uint64_t nbucket() const { return word(0); }
    std::uint64_t nchain() const { return word(1); }
    std::uint64_t bucket_word(std::uint64_t b) const { return 2 + b; }
    std::uint64_t chain_word(std::uint64_t i) const { return 2 + nbucket() + i; }

    std::uint64_t symbol_offset(std::uint64_t i) const { return syms.offset + i * syms.entsize; }
    std::uint64_t name_offset(std::uint64_t i) const { return get(symbol_offset(i), 4); }
    bool global(std::uint64_t i) const
    {
        return i != 0 && (get(symbol_offset(i) + file.fields().st_info, 1) >> 4) != 0;
    }
    std::string name(std::uint64_t i) const
    {
        return reinterpret_cast<const char *>(bytes.data() + strs.offset + name_offset(i));
    }

    void set_section_field(const section &s, std::size_t field, std::uint64_t v,
                           std::size_t width = 0)
    {
        put(s.header_offset + field, width ? width : file.fields().addr_size, v);
    }

    // The dynamic array: the file offset of each entry, as PT_DYNAMIC gives it.
    elfhash::cli::segment dynamic_segment() const
    {
        for (std::size_t i = 0; i < file.segment_count(); ++i)
            if (file.segment_at(i).type == elfhash::cli::pt_dynamic)
                return file.segment_at(i);
        throw elfhash::cli::elf_error("the fixture has no dynamic segment");
    }
    std::uint64_t program_header(std::size_t i) const
    {
        const elfhash::cli::layout &l = file.fields();
        return get(l.e_phoff, l.addr_size) + i * get(l.e_phentsize, 2);
    }
    std::vector<std::uint64_t> dynamic_entries() const
    {
        elfhash::cli::segment d = dynamic_segment();
        std::vector<std::uint64_t> at;
        for (std::uint64_t k = 0; k < d.size / file.fields().dyn_size; ++k)
            at.push_back(d.offset + k * file.fields().dyn_size);
        return at;
    }
    std::uint64_t tag(std::uint64_t entry) const { return get(entry, file.fields().addr_size); }
    std::uint64_t entry_of(std::uint64_t wanted) const
    {
        for (std::uint64_t e : dynamic_entries())
            if (tag(e) == wanted)
                return e;
        throw elfhash::cli::elf_error("the fixture's dynamic segment lacks a tag");
    }
    // An address past every segment's.
    std::uint64_t unmapped_address() const
    {
        std::uint64_t end = 0;
        for (std::size_t i = 0; i < file.segment_count(); ++i) {
            elfhash::cli::segment s = file.segment_at(i);
            end = std::max(end, s.address + s.size);
        }
        return (end + 0x10000) & ~std::uint64_t{0xfff};
    }

    // Takes the entry of tag out of the dynamic array, moving the later ones
    // up and leaving a DT_NULL at the end: the tag is then simply absent.
    void remove_dynamic_entry(std::uint64_t wanted)
    {
        const std::uint64_t size = file.fields().dyn_size;
        std::vector<std::uint64_t> at = dynamic_entries();
        std::size_t k = 0;
        while (k < at.size() && tag(at[k]) != wanted)
            ++k;
        if (k == at.size())
            throw elfhash::cli::elf_error("the fixture's dynamic segment lacks a tag");
        for (; k + 1 < at.size(); ++k)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at[k + 1]), size,
                        bytes.begin() + static_cast<std::ptrdiff_t>(at[k]));
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at.back()), size, 0);
    }

    // The first count buckets with a chain.
    std::vector<std::uint64_t> chained_buckets(std::size_t count) const
    {
        std::vector<std::uint64_t> found;
        for (std::uint64_t b = 0; b < nbucket() && found.size() < count; ++b)
            if (word(bucket_word(b)) != 0)
                found.push_back(b);
        if (found.size() < count)
            throw elfhash::cli::elf_error("the fixture has too few chains");
        return found;
    }
    std::uint64_t first_head() const { return word(bucket_word(chained_buckets(1)[0])); }
    // The first symbol a dynamic relocation references that the file
    // defines and exports: the loader looks its name up as it relocates.
    std::uint64_t relocated_defined() const
    {
        const elfhash::cli::dynamic_segment dynamic(file);
        for (std::uint64_t i : elfhash::cli::read_relocation_symbols(file, dynamic).referenced)
            if (global(i) && get(symbol_offset(i) + file.fields().st_shndx, 2) != 0)
                return i;
        throw elfhash::cli::elf_error(
            "no relocation of the fixture references a symbol it defines");
    }
    // The head of the first chain of at least two symbols.
    std::uint64_t long_chain_head() const
    {
        for (std::uint64_t b = 0; b < nbucket(); ++b) {
            std::uint64_t head = word(bucket_word(b));
            if (head != 0 && word(chain_word(head)) != 0)
                return head;
        }
        throw elfhash::cli::elf_error("no chain of the fixture has two symbols");
    }

    // The GNU table: four header words, the Bloom filter of class-sized
    // words, the buckets, then a chain word per symbol from symoffset on.
    std::uint64_t gnu_word(std::uint64_t offset) const { return get(hash.offset + offset, 4); }
    void set_gnu_word(std::uint64_t offset, std::uint64_t v) { put(hash.offset + offset, 4, v); }
    std::uint64_t nbuckets() const { return gnu_word(0); }
    std::uint64_t symoffset() const { return gnu_word(4); }
    std::uint64_t bloom_size() const { return gnu_word(8); }
    std::size_t bloom_width() const { return file.fields().addr_size; }
    std::uint64_t bloom_offset(std::uint64_t k) const { return 16 + k * bloom_width(); }
    std::uint64_t gnu_bucket_offset(std::uint64_t b) const
    {
        return bloom_offset(bloom_size()) + 4 * b;
    }
    std::uint64_t gnu_chain_offset(std::uint64_t i) const
    {
        return gnu_bucket_offset(nbuckets()) + 4 * (i - symoffset());
    }
    // The first bucket whose run has at least two symbols.
    std::uint64_t long_run_bucket() const
    {
        for (std::uint64_t b = 0; b < nbuckets(); ++b) {
            std::uint64_t i = gnu_word(gnu_bucket_offset(b));
            if (i != 0 && (gnu_word(gnu_chain_offset(i)) & 1) == 0)
                return b;
        }
        throw elfhash::cli::elf_error("no bucket of the fixture has two symbols");
    }

    // A MIPS xhash table: the GNU layout over positions symoffset..nsyms,
    // then a translation entry per position, the .dynsym index of its
    // symbol.
    std::uint64_t nsyms() const { return syms.size / syms.entsize; }
    std::uint64_t translation_offset(std::uint64_t position) const
    {
        return gnu_chain_offset(nsyms()) + 4 * (position - symoffset());
    }
    std::uint64_t position_of(std::uint64_t symbol) const
    {
        for (std::uint64_t i = symoffset(); i < nsyms(); ++i)
            if (gnu_word(translation_offset(i)) == symbol)
                return i;
        throw elfhash::cli::elf_error("no translation entry names the symbol");
    }
    // The position after p, or before the last one.
    std::uint64_t neighbour(std::uint64_t p) const { return p + 1 < nsyms() ? p + 1 : p - 1; }

    // The bucket whose run is the table's last.
    std::uint64_t last_run_bucket() const
    {
        std::uint64_t last = 0;
        for (std::uint64_t b = 0; b < nbuckets(); ++b)
            if (gnu_word(gnu_bucket_offset(b)) > gnu_word(gnu_bucket_offset(last)))
                last = b;
        return last;
    }

    // Appends a copy of the hash table and points its section header at it.
    void shadow(bool follow)
    {
        std::uint64_t copy = (bytes.size() + 15) & ~std::uint64_t{15};
        std::vector<unsigned char> table(bytes.begin() + static_cast<std::ptrdiff_t>(hash.offset),
                                         bytes.begin() +
                                             static_cast<std::ptrdiff_t>(hash.offset + hash.size));
        bytes.resize(copy, 0);
        bytes.insert(bytes.end(), table.begin(), table.end());
        file = elf_file(bytes.data(), bytes.size()); // over the bytes moved
        const elfhash::cli::layout &l = file.fields();
        set_section_field(hash, l.sh_offset, copy);
        set_section_field(hash, l.sh_addr, unmapped_address());
        if (follow)
            hash.offset = copy;
    }

    // Takes symbol i out of its own bucket's chain and puts it at the head of
    // the next bucket's, where a lookup of its name never looks.
    void move_to_other_bucket(std::uint64_t i)
    {
        if (nbucket() < 2)
            throw elfhash::cli::elf_error("the fixture has a single bucket");
        std::uint64_t own = elf_hash(name(i).c_str()) % nbucket();
        std::uint64_t link = bucket_word(own);
        // A chain of more than nchain links loops (a mode before this one
        // may have made it so).
        for (std::uint64_t links = 0; word(link) != i; ++links) {
            if (word(link) == 0 || links == nchain())
                throw elfhash::cli::elf_error("the symbol is not in its bucket's chain");
            link = chain_word(word(link));
        }
        set_word(link, word(chain_word(i)));
        std::uint64_t other = bucket_word((own + 1) % nbucket());
        set_word(chain_word(i), word(other));
        set_word(other, i);
    }
};

// The file offset of the Elfxx_Vernaux of the version named name: each
// Elfxx_Verneed links its first (vn_aux, at 8) and the next need (vn_next,
// at 12), each Vernaux its name (vna_name, at 8) and the next (at 12).
std::uint64_t vernaux_of(const fixture &f, const std::string &name)
{
    section needs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed);
    for (std::uint64_t need = needs.offset;;) {
        for (std::uint64_t aux = need + f.get(need + 8, 4), k = 0; k < f.get(need + 2, 2);
             ++k, aux += f.get(aux + 12, 4))
            if (reinterpret_cast<const char *>(f.bytes.data() + f.strs.offset +
                                               f.get(aux + 8, 4)) == name)
                return aux;
        if (f.get(need + 12, 4) == 0)
            throw elfhash::cli::elf_error("the fixture needs no version of that name");
        need += f.get(need + 12, 4);
    }
}

// The first section of the type, for the writes that name one.
section section_of_type(const elf_file &file, std::uint32_t type)
{
    for (std::size_t i = 0; i < file.section_count(); ++i)
        if (file.section_at(i).type == type)
            return file.section_at(i);
    throw elfhash::cli::elf_error("the fixture has no section of type " +
                                  elfhash::cli::hex_address(type));
}

// PLACE.FIELD=VALUE: the one field written, at its width in the file's class.
void write_field(fixture &f, const std::string &write)
{
    const elfhash::cli::layout &l = f.file.fields();
    const std::size_t dot = write.find('.'), equals = write.find('=');
    if (dot > equals || equals == std::string::npos)
        throw elfhash::cli::elf_error("not PLACE.FIELD=VALUE: " + write);
    const std::string place = write.substr(0, dot), field = write.substr(dot + 1, equals - dot - 1);
    const std::uint64_t value = std::stoull(write.substr(equals + 1), nullptr, 0);
    struct at {
        const char *name;
        std::size_t offset, width;
    };
    auto put_named = [&](std::uint64_t base, std::initializer_list<at> fields) {
        for (const at &a : fields)
            if (field == a.name)
                return f.put(base + a.offset, a.width, value);
        throw elfhash::cli::elf_error("no field " + field + " of " + place);
    };
    const std::size_t w = l.addr_size;
    if (place == "file" && field == "size") {
        f.bytes.resize(static_cast<std::size_t>(value));
    } else if (place == "ehdr") {
        put_named(0, {{"e_type", 16, 2},
                      {"e_machine", 18, 2},
                      {"e_phoff", l.e_phoff, w},
                      {"e_shoff", l.e_shoff, w},
                      {"e_phentsize", l.e_phentsize, 2},
                      {"e_phnum", l.e_phnum, 2},
                      {"e_shentsize", l.e_shentsize, 2},
                      {"e_shnum", l.e_shnum, 2},
                      {"e_shstrndx", l.e_shstrndx, 2}});
    } else if (place == "sysv" || place == "gnu" || place == "xhash") {
        const bool gnu = place != "sysv"; // a MIPS xhash table has the GNU header
        section s = section_of_type(f.file, place == "sysv"  ? elfhash::cli::sht_hash
                                            : place == "gnu" ? elfhash::cli::sht_gnu_hash
                                                             : elfhash::cli::sht_mips_xhash);
        if (field.compare(0, 3, "sh_") == 0)
            return put_named(s.header_offset,
                             {{"sh_type", l.sh_type, 4}, {"sh_addr", l.sh_addr, w},
                              {"sh_offset", l.sh_offset, w}, {"sh_size", l.sh_size, w},
                              {"sh_link", l.sh_link, 4}, {"sh_info", l.sh_info, 4},
                              {"sh_entsize", l.sh_entsize, w}});
        const std::size_t word = gnu ? 4 : f.file.sysv_word_size();
        if (gnu)
            put_named(s.offset, {{"nbuckets", 0, 4}, {"symoffset", 4, 4}, {"bloom_size", 8, 4},
                                 {"bloom_shift", 12, 4}});
        else
            put_named(s.offset, {{"nbucket", 0, word}, {"nchain", word, word}});
    } else if (place == "verneed") { // the first need's record
        put_named(fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed).offset,
                  {{"vn_version", 0, 2}, {"vn_cnt", 2, 2}, {"vn_file", 4, 4}, {"vn_aux", 8, 4},
                   {"vn_next", 12, 4}});
    } else if (place == "dynamic") {
        for (const elfhash::cli::dt_info &t : elfhash::cli::dt_infos)
            if (field == t.name)
                return f.put(f.entry_of(t.number) + w, w, value);
        throw elfhash::cli::elf_error("no dynamic tag " + field);
    } else {
        throw elfhash::cli::elf_error("no place " + place + " to write");
    }
}

// Undoes elfhash::cli::printable.
std::string unescape(const std::string &printed)
{
    std::string s;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (printed[i] == '\\' && i + 1 < printed.size() && printed[i + 1] == 'x') {
            s += static_cast<char>(std::stoul(printed.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (printed[i] == '\\') {
            s += printed[++i];
        } else {
            s += printed[i];
        }
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: corrupt_elf MODE IN OUT [NAME]\n");
        return 2;
    }
    const std::string mode = argv[1], wanted = unescape(argc == 5 ? argv[4] : "-");
    try {
        // The GNU table for the GNU modes and writes, the MIPS xhash one for
        // the xhash modes, else the SysV one where there is.
        auto of_kind = [&](const char *prefix) {
            return mode.compare(0, std::strlen(prefix), prefix) == 0 ||
                   mode.find(std::string("+") + prefix) != std::string::npos;
        };
        fixture f(read_file(argv[2]), of_kind("gnu-") || of_kind("gnu.")
                                          ? elfhash::cli::sht_gnu_hash
                                      : of_kind("xhash-") ? elfhash::cli::sht_mips_xhash
                                                          : elfhash::cli::sht_hash);
        const elfhash::cli::layout &l = f.file.fields();
        std::uint64_t last_global = 0, longest_offset = 0, farthest = 0, named = 0;
        for (std::uint64_t i = 1; i < f.syms.size / f.syms.entsize; ++i) {
            if (!f.global(i))
                continue;
            last_global = i;
            if (f.name_offset(i) >= longest_offset) {
                longest_offset = f.name_offset(i);
                farthest = i;
            }
            if (f.name(i) == wanted)
                named = i;
        }
        auto named_symbol = [&] {
            if (named == 0)
                throw elfhash::cli::elf_error("no symbol of that name");
            return named;
        };
        std::uint64_t shtable = f.get(l.e_shnum, 2) * f.get(l.e_shentsize, 2);
        const std::size_t w = l.addr_size;
        constexpr std::uint64_t dt_null = 0, dt_hash = 4, dt_strtab = 5, dt_symtab = 6,
                                dt_gnu_hash = 0x6ffffef5, dt_versym = 0x6ffffff0,
                                dt_verdef = 0x6ffffffc, dt_verdefnum = 0x6ffffffd,
                                dt_verneednum = 0x6fffffff, dt_mips_symtabno = 0x70000011;

        const std::map<std::string, std::function<void()>> modes = {
            // The numbering of files with 0xff00 sections or more: the count
            // and the name table's index are in section 0.
            {"extended",
             [&] {
                 section first = f.file.section_at(0);
                 f.set_section_field(first, l.sh_size, f.file.section_count());
                 f.set_section_field(first, l.sh_link, f.get(l.e_shstrndx, 2), 4);
                 f.put(l.e_shnum, 2, 0);
                 f.put(l.e_shstrndx, 2, elfhash::cli::shn_xindex);
             }},
            // A second bucket starts the chain of the first.
            {"shared-chain",
             [&] {
                 std::vector<std::uint64_t> b = f.chained_buckets(2);
                 f.set_word(f.bucket_word(b[1]), f.word(f.bucket_word(b[0])));
             }},
            // Another section header describes the hash table's bytes too.
            {"overlap",
             [&] {
                 section spare = f.spare_section();
                 for (std::size_t field : {l.sh_type, l.sh_link})
                     f.set_section_field(spare, field, f.get(f.hash.header_offset + field, 4), 4);
                 for (std::size_t field : {l.sh_offset, l.sh_size, l.sh_entsize})
                     f.set_section_field(spare, field,
                                         f.get(f.hash.header_offset + field, l.addr_size));
             }},
            // The views a loader and other tools have.  A loader reads the
            // dynamic segment; with it gone, only the section headers tell
            // where the tables are.
            {"no-dynamic",
             [&] {
                 f.put(f.program_header(f.dynamic_segment().index), 4, 0); // PT_NULL
             }},
            // The section headers go, as llvm-objcopy --strip-sections does.
            {"strip",
             [&] {
                 f.put(l.e_shoff, l.addr_size, 0);
                 f.put(l.e_shnum, 2, 0);
                 f.put(l.e_shstrndx, 2, 0);
             }},
            // The hash section describes a copy of the table at the end of
            // the file, at an address no segment has; the modes after it
            // break the loader's table.  shadow-section: they break the copy.
            {"shadow", [&] { f.shadow(false); }},
            {"shadow-section", [&] { f.shadow(true); }},
            // The dynamic segment, broken.
            {"phoff-outside", [&] { f.put(l.e_phoff, w, f.bytes.size() - 1); }},
            {"dynamic-unmapped",
             [&] {
                 f.put(f.program_header(f.dynamic_segment().index) + l.p_vaddr, w,
                       f.unmapped_address());
             }},
            {"strtab-unmapped", [&] { f.put(f.entry_of(dt_strtab) + w, w, f.unmapped_address()); }},
            {"no-dt-null",
             [&] {
                 for (std::uint64_t e : f.dynamic_entries())
                     if (f.tag(e) == dt_null)
                         f.put(e, w, 21); // DT_DEBUG
             }},
            {"dt-twice",
             [&] { // the entry before DT_SYMTAB's becomes a second one
                 std::uint64_t e = f.entry_of(dt_symtab);
                 std::uint64_t other =
                     e == f.dynamic_entries().front() ? e + l.dyn_size : e - l.dyn_size;
                 f.put(other, w, dt_symtab);
                 f.put(other + w, w, f.get(e + w, w));
             }},
            {"not-elf", [&] { f.bytes[3] = 'f'; }},
            // One byte too far.
            {"shoff-outside", [&] { f.put(l.e_shoff, l.addr_size, f.bytes.size() - shtable + 1); }},
            {"hash-outside",
             [&] { f.set_section_field(f.hash, l.sh_offset, f.bytes.size() - f.hash.size + 1); }},
            {"strtab-outside",
             [&] { f.set_section_field(f.strs, l.sh_offset, f.bytes.size() - f.strs.size + 1); }},
            {"bucket-range", [&] { f.set_word(f.bucket_word(0), f.nchain()); }},
            {"chain-range", [&] { f.set_word(f.chain_word(f.first_head()), f.nchain()); }},
            {"loop",
             [&] {
                 std::uint64_t h = f.first_head();
                 f.set_word(f.chain_word(h), h);
             }},
            // The first offset past the end of the string table.
            {"name-outside", [&] { f.put(f.symbol_offset(last_global), 4, f.strs.size); }},
            // ... that of the first SysV chain's head (with bucket-empty
            // after it, a symbol no walk meets).
            {"head-name-outside", [&] { f.put(f.symbol_offset(f.first_head()), 4, f.strs.size); }},
            // ... that of a symbol a relocation references, its bucket
            // emptied first: no walk meets it, but the loader reads its name
            // as it applies the relocation.
            {"relocated-unreached-name-outside",
             [&] {
                 const std::uint64_t i = f.relocated_defined();
                 f.set_word(f.bucket_word(elf_hash(f.name(i).c_str()) % f.nbucket()), 0);
                 f.put(f.symbol_offset(i), 4, f.strs.size);
             }},
            // The string table ends just before the last name's zero.
            {"name-runs-off",
             [&] {
                 f.set_section_field(f.strs, l.sh_size, longest_offset + f.name(farthest).size());
             }},
            {"copy", [] {}}, // for a test that changes its copy
            {"move", [&] { f.move_to_other_bucket(named_symbol()); }},
            // A bucket emptied, and a chain cut after its first symbol.
            {"bucket-empty", [&] { f.set_word(f.bucket_word(f.chained_buckets(1)[0]), 0); }},
            {"chain-cut", [&] { f.set_word(f.chain_word(f.long_chain_head()), 0); }},
            // Every bucket emptied, or every one but the first with a chain:
            // with nchain written too, tables whose walks read no chain word,
            // or one chain word only.
            {"buckets-empty",
             [&] {
                 for (std::uint64_t b = 0; b < f.nbucket(); ++b)
                     f.set_word(f.bucket_word(b), 0);
             }},
            {"buckets-empty-but-one",
             [&] {
                 const std::uint64_t kept = f.chained_buckets(1)[0];
                 for (std::uint64_t b = 0; b < f.nbucket(); ++b)
                     if (b != kept)
                         f.set_word(f.bucket_word(b), 0);
             }},

            // GNU tables: wrong copies, each missing one symbol.
            {"gnu-bloom",
             [&] { // one of the symbol's two Bloom bits cleared
                 std::uint32_t h = elfhash::gnu_hash(f.name(named_symbol()));
                 std::uint64_t bits = 8 * f.bloom_width();
                 std::uint64_t at = f.bloom_offset((h / bits) % f.bloom_size());
                 std::uint64_t word = f.get(f.hash.offset + at, f.bloom_width());
                 f.put(f.hash.offset + at, f.bloom_width(),
                       word & ~(std::uint64_t{1} << (h % bits)));
             }},
            {"gnu-chain-word",
             [&] { // the symbol's chain word changed, its last-symbol bit kept
                 std::uint64_t at = f.gnu_chain_offset(named_symbol());
                 f.set_gnu_word(at, f.gnu_word(at) ^ 2);
             }},
            {"gnu-below-symoffset",
             [&] {
                 // symoffset one higher, and the chain words one earlier, so
                 // that only the first hashed symbol is lost.
                 std::uint64_t first = f.symoffset();
                 std::uint64_t chains = f.gnu_chain_offset(first);
                 std::uint64_t count = (f.hash.size - chains) / 4;
                 bool alone = (f.gnu_word(chains) & 1) != 0;
                 for (std::uint64_t k = 0; k + 1 < count; ++k)
                     f.set_gnu_word(chains + 4 * k, f.gnu_word(chains + 4 * (k + 1)));
                 f.set_gnu_word(4, first + 1);
                 for (std::uint64_t b = 0; b < f.nbuckets(); ++b)
                     if (f.gnu_word(f.gnu_bucket_offset(b)) == first)
                         f.set_gnu_word(f.gnu_bucket_offset(b), alone ? 0 : first + 1);
             }},
            {"gnu-bucket-late",
             [&] { // a bucket starts one symbol late
                 std::uint64_t at = f.gnu_bucket_offset(f.long_run_bucket());
                 f.set_gnu_word(at, f.gnu_word(at) + 1);
             }},
            {"gnu-bucket-empty",
             [&] { f.set_gnu_word(f.gnu_bucket_offset(f.long_run_bucket()), 0); }},
            // The bucket whose run is the table's last emptied: the table
            // the dynamic segment gives then ends before that run.
            {"gnu-last-bucket-empty",
             [&] { f.set_gnu_word(f.gnu_bucket_offset(f.last_run_bucket()), 0); }},
            // And the section ends where that run began: the table has no
            // chain words for its symbols.
            {"gnu-last-run-cut",
             [&] {
                 const std::uint64_t b = f.last_run_bucket();
                 f.set_section_field(f.hash, l.sh_size,
                                     f.gnu_chain_offset(f.gnu_word(f.gnu_bucket_offset(b))));
                 f.set_gnu_word(f.gnu_bucket_offset(b), 0);
             }},
            {"gnu-chain-cut",
             [&] { // the first symbol of a run marked its last
                 std::uint64_t at =
                     f.gnu_chain_offset(f.gnu_word(f.gnu_bucket_offset(f.long_run_bucket())));
                 f.set_gnu_word(at, f.gnu_word(at) | 1);
             }},
            // The first symbol of a run and the last hashed symbol swap
            // names, as a rewriter that renames symbols leaves them: each
            // sits in the other's bucket's run, and no table of the same
            // symbol order finds them both.
            {"gnu-unordered",
             [&] {
                 std::uint64_t i = f.gnu_word(f.gnu_bucket_offset(f.long_run_bucket()));
                 std::uint64_t j = f.syms.size / f.syms.entsize - 1;
                 std::uint64_t name_i = f.name_offset(i);
                 f.put(f.symbol_offset(i), 4, f.name_offset(j));
                 f.put(f.symbol_offset(j), 4, name_i);
             }},
            // DT_GNU_HASH retagged DT_DEBUG, which loaders pass over in a
            // library: a loader then searches the SysV table.
            {"hide-gnu-hash", [&] { f.put(f.entry_of(0x6ffffef5), w, 21); }},
            // GNU tables: malformed copies.
            // A shift of 32 or more, with every Bloom bit set: on such a
            // shift loaders disagree, whatever the bits.
            {"gnu-bloom-shift-wide",
             [&] {
                 f.set_gnu_word(12, 40);
                 for (std::uint64_t k = 0; k < f.bloom_size(); ++k)
                     f.put(f.hash.offset + f.bloom_offset(k), f.bloom_width(), f.max_addr());
             }},
            {"gnu-buckets-outside",
             [&] {
                 f.set_section_field(f.hash, l.sh_size, f.gnu_bucket_offset(f.nbuckets()) - 1);
             }},
            {"gnu-chains-outside",
             [&] { f.set_section_field(f.hash, l.sh_size, f.hash.size - 4); }},
            {"gnu-past-file", [&] { f.set_section_field(f.hash, l.sh_size, f.bytes.size()); }},
            {"gnu-bucket-range",
             [&] {
                 f.set_gnu_word(f.gnu_bucket_offset(f.long_run_bucket()),
                                f.syms.size / f.syms.entsize);
             }},
            {"gnu-no-last-mark",
             [&] { // the last symbol's chain word loses its mark
                 std::uint64_t at = f.gnu_chain_offset(f.syms.size / f.syms.entsize - 1);
                 f.set_gnu_word(at, f.gnu_word(at) & ~std::uint64_t{1});
             }},

            // MIPS xhash tables: wrong copies, in which the symbol is missed
            // (with the symbols of its bucket, or of its Bloom word, or the
            // one whose translation entry it swaps with its own)...
            {"xhash-empty-bucket",
             [&] {
                 std::uint32_t h = elfhash::gnu_hash(f.name(named_symbol()));
                 f.set_gnu_word(f.gnu_bucket_offset(h % f.nbuckets()), 0);
             }},
            {"xhash-chain-word",
             [&] { // the last-symbol bit kept
                 std::uint64_t at = f.gnu_chain_offset(f.position_of(named_symbol()));
                 f.set_gnu_word(at, f.gnu_word(at) ^ 2);
             }},
            {"xhash-swap",
             [&] { // with the next position's
                 std::uint64_t p = f.position_of(named_symbol()), q = f.neighbour(p);
                 f.set_gnu_word(f.translation_offset(p), f.gnu_word(f.translation_offset(q)));
                 f.set_gnu_word(f.translation_offset(q), named);
             }},
            {"xhash-bloom-word",
             [&] {
                 std::uint32_t h = elfhash::gnu_hash(f.name(named_symbol()));
                 std::uint64_t at = f.bloom_offset((h / (8 * f.bloom_width())) % f.bloom_size());
                 f.put(f.hash.offset + at, f.bloom_width(), 0);
             }},
            // DT_MIPS_SYMTABNO, which places the translation, one too high;
            // or gone, its tag one that no loader reads.
            {"xhash-symtabno-more",
             [&] {
                 std::uint64_t e = f.entry_of(dt_mips_symtabno);
                 f.put(e + w, w, f.get(e + w, w) + 1);
             }},
            {"xhash-no-symtabno", [&] { f.put(f.entry_of(dt_mips_symtabno), w, 0x70000040); }},
            // ... and malformed ones: the symbol's translation entry just
            // past .dynsym, or far past it, or the next position's entry
            // naming the symbol too.
            {"xhash-translation-past",
             [&] {
                 f.set_gnu_word(f.translation_offset(f.position_of(named_symbol())), f.nsyms());
             }},
            {"xhash-translation-far",
             [&] {
                 f.set_gnu_word(f.translation_offset(f.position_of(named_symbol())), 0x7fffffff);
             }},
            {"xhash-translation-twice",
             [&] {
                 f.set_gnu_word(f.translation_offset(f.neighbour(f.position_of(named_symbol()))),
                                named);
             }},
            {"xhash-shared-run",
             [&] { // a second bucket starts the run of the first
                 std::vector<std::uint64_t> b;
                 for (std::uint64_t k = 0; k < f.nbuckets() && b.size() < 2; ++k)
                     if (f.gnu_word(f.gnu_bucket_offset(k)) != 0)
                         b.push_back(k);
                 if (b.size() < 2)
                     throw elfhash::cli::elf_error("the fixture has too few runs");
                 f.set_gnu_word(f.gnu_bucket_offset(b[1]), f.gnu_word(f.gnu_bucket_offset(b[0])));
             }},
            {"xhash-bucket-range",
             [&] { f.set_gnu_word(f.gnu_bucket_offset(f.long_run_bucket()), f.nsyms()); }},
            // The section one byte short of its translation.
            {"xhash-short", [&] { f.set_section_field(f.hash, l.sh_size, f.hash.size - 1); }},
            // On other machines the tag of MIPS xhash tables means nothing
            // to a loader: the GNU table's DT_GNU_HASH retagged.
            {"retag-xhash", [&] { f.put(f.entry_of(dt_gnu_hash), w, 0x70000036); }},

            // Symbol versions: the versym entries of symbols, and the chains
            // of verdef and verneed records, each linked by a byte offset
            // from the record it is in (vd_next at 16, vn_aux at 8 and
            // vn_next at 12, vna_next at 12).  A link back, which only a
            // 32-bit loader's address arithmetic can follow, is taken as the
            // offset that wraps around to it.
            // The symbol's version index is one past every index in use.
            {"versym-index",
             [&] {
                 section versym = fixture::find_hash(f.file, elfhash::cli::sht_gnu_versym);
                 std::uint64_t last = 0;
                 for (std::uint64_t k = 0; k < versym.size / 2; ++k)
                     last = std::max(last, f.get(versym.offset + 2 * k, 2) & 0x7fff);
                 std::uint64_t at = versym.offset + 2 * named_symbol();
                 f.put(at, 2, (f.get(at, 2) & 0x8000) | (last + 1));
             }},
            // The last version definition links back to the first.
            {"verdef-loop",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 std::uint64_t at = defs.offset;
                 while (f.get(at + 16, 4) != 0)
                     at += f.get(at + 16, 4);
                 f.put(at + 16, 4, (std::uint64_t{1} << 32) - (at - defs.offset));
             }},
            // The second version definition runs past the end of the table.
            {"verdef-outside",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 f.put(defs.offset + 16, 4, defs.size - 8);
             }},
            // The second version definition, or the first file's record of
            // versions needed, has version 2 (vd_version, vn_version at 0),
            // which no loader knows.
            {"verdef-version",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 f.put(defs.offset + f.get(defs.offset + 16, 4), 2, 2);
             }},
            {"verneed-version",
             [&] {
                 f.put(fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed).offset, 2, 2);
             }},
            // The last file's record of versions needed links back to the first.
            {"verneed-loop",
             [&] {
                 section needs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed);
                 std::uint64_t at = needs.offset;
                 while (f.get(at + 12, 4) != 0)
                     at += f.get(at + 12, 4);
                 f.put(at + 12, 4, (std::uint64_t{1} << 32) - (at - needs.offset));
             }},
            // The first file's last version needed links back to its first.
            {"vernaux-loop",
             [&] {
                 section needs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed);
                 std::uint64_t first = needs.offset + f.get(needs.offset + 8, 4), at = first;
                 while (f.get(at + 12, 4) != 0)
                     at += f.get(at + 12, 4);
                 if (at == first)
                     throw elfhash::cli::elf_error(
                         "the fixture's first file has one version needed");
                 f.put(at + 12, 4, (std::uint64_t{1} << 32) - (at - first));
             }},
            // The last symbol named NAME loses its version, the others their
            // hidden bit: a name defined both unversioned and at a default
            // version.
            {"versym-twin",
             [&] {
                 section versym = fixture::find_hash(f.file, elfhash::cli::sht_gnu_versym);
                 for (std::uint64_t i = 1; i < named_symbol(); ++i)
                     if (f.global(i) && f.name(i) == wanted)
                         f.put(versym.offset + 2 * i, 2, f.get(versym.offset + 2 * i, 2) & 0x7fff);
                 f.put(versym.offset + 2 * named, 2, 1);
             }},
            // Every symbol named NAME loses its hidden bit: a name with two
            // default versions.
            {"versym-unhide",
             [&] {
                 section versym = fixture::find_hash(f.file, elfhash::cli::sht_gnu_versym);
                 for (std::uint64_t i = 1; i <= named_symbol(); ++i)
                     if (f.global(i) && f.name(i) == wanted)
                         f.put(versym.offset + 2 * i, 2, f.get(versym.offset + 2 * i, 2) & 0x7fff);
             }},
            // The second version definition, the first after the object's
            // own name, is flagged VER_FLG_BASE too.
            {"verdef-base",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 std::uint64_t second = defs.offset + f.get(defs.offset + 16, 4);
                 f.put(second + 2, 2, f.get(second + 2, 2) | 1);
             }},
            // The version definitions' hashes (vd_hash, at 8) and names: the
            // second definition, the first after the object's own name,
            // gets one bit of its hash flipped, or the name of the third
            // (its hash left); the first, the base one, loses VER_FLG_BASE.
            {"verdef-hash",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 std::uint64_t second = defs.offset + f.get(defs.offset + 16, 4);
                 f.put(second + 8, 4, f.get(second + 8, 4) ^ 1);
             }},
            {"verdef-rename",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 std::uint64_t second = defs.offset + f.get(defs.offset + 16, 4);
                 std::uint64_t third = second + f.get(second + 16, 4);
                 f.put(second + f.get(second + 12, 4), 4, f.get(third + f.get(third + 12, 4), 4));
             }},
            {"verdef-unbase",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 f.put(defs.offset + 2, 2, f.get(defs.offset + 2, 2) & ~std::uint64_t{1});
             }},
            // The version NAME needs (vna_hash, at 0 of its Vernaux) gets one
            // bit of its hash flipped; with +weak, also VER_FLG_WEAK.
            {"vernaux-hash",
             [&] { f.put(vernaux_of(f, wanted), 4, f.get(vernaux_of(f, wanted), 4) ^ 1); }},
            // The name of the version NAME needs, its first byte dropped
            // (vna_name, at 8, one further on), its hash left: GLIBC_2.2.5
            // read as LIBC_2.2.5.
            {"vernaux-rename",
             [&] { f.put(vernaux_of(f, wanted) + 8, 4, f.get(vernaux_of(f, wanted) + 8, 4) + 1); }},
            // The file the first need names (vn_file, at 4 of its Verneed)
            // becomes the name of its first version, which no DT_NEEDED
            // entry names.
            {"verneed-file",
             [&] {
                 section needs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verneed);
                 f.put(needs.offset + 4, 4,
                       f.get(needs.offset + f.get(needs.offset + 8, 4) + 8, 4));
             }},
            {"vernaux-weak",
             [&] {
                 std::uint64_t at = vernaux_of(f, wanted) + 4;
                 f.put(at, 2, f.get(at, 2) | 2);
             }},
            // The third version definition, the second after the object's
            // own name, takes the index of the second, and the symbols of
            // its index follow it (their hidden bits kept): two definitions
            // of one index.
            {"verdef-twin",
             [&] {
                 section defs = fixture::find_hash(f.file, elfhash::cli::sht_gnu_verdef);
                 std::uint64_t second = defs.offset + f.get(defs.offset + 16, 4);
                 std::uint64_t third = second + f.get(second + 16, 4);
                 const std::uint64_t from = f.get(third + 4, 2), to = f.get(second + 4, 2);
                 f.put(third + 4, 2, to);
                 section versym = fixture::find_hash(f.file, elfhash::cli::sht_gnu_versym);
                 for (std::uint64_t at = versym.offset; at < versym.offset + versym.size; at += 2)
                     if ((f.get(at, 2) & 0x7fff) == from)
                         f.put(at, 2, (f.get(at, 2) & 0x8000) | to);
             }},
            // DT_VERSYM taken out of the dynamic array, the version tables left.
            {"no-versym", [&] { f.remove_dynamic_entry(dt_versym); }},
            // DT_VERDEF and DT_VERDEFNUM taken out of it, DT_VERSYM left.
            {"no-verdef",
             [&] {
                 f.remove_dynamic_entry(dt_verdef);
                 f.remove_dynamic_entry(dt_verdefnum);
             }},
            // DT_VERDEFNUM, or DT_VERNEEDNUM, taken out of it, the chain's
            // tag left: the loader follows the chain and reads no count.
            {"no-verdefnum", [&] { f.remove_dynamic_entry(dt_verdefnum); }},
            {"no-verneednum", [&] { f.remove_dynamic_entry(dt_verneednum); }},
            // Neither hash table in the dynamic array, the sections left.
            {"no-hash-entries",
             [&] {
                 for (std::uint64_t t : {dt_hash, dt_gnu_hash})
                     for (std::uint64_t e : f.dynamic_entries())
                         if (f.tag(e) == t) {
                             f.remove_dynamic_entry(t);
                             break;
                         }
             }},
            // A SysV table one chain word short: nchain one less, and the
            // last symbol, which no chain word then stands for, unlinked
            // from its chain; the section is one word shorter too.
            {"nchain-short",
             [&] {
                 std::uint64_t last = f.nchain() - 1;
                 std::uint64_t link = f.bucket_word(elf_hash(f.name(last).c_str()) % f.nbucket());
                 while (f.word(link) != last) {
                     if (f.word(link) == 0)
                         throw elfhash::cli::elf_error("the last symbol is in no chain");
                     link = f.chain_word(f.word(link));
                 }
                 f.set_word(link, f.word(f.chain_word(last)));
                 f.set_word(1, last);
                 f.set_section_field(f.hash, l.sh_size, f.hash.size - f.w);
             }},
            // The GNU bucket whose run is the last, which holds the last
            // symbols, emptied.
            {"gnu-last-run-empty",
             [&] {
                 std::uint64_t last = 0;
                 for (std::uint64_t b = 0; b < f.nbuckets(); ++b)
                     if (f.gnu_word(f.gnu_bucket_offset(b)) > f.gnu_word(f.gnu_bucket_offset(last)))
                         last = b;
                 f.set_gnu_word(f.gnu_bucket_offset(last), 0);
             }},
            // The symbol's value becomes 0, which loaders take for no value.
            {"value-zero",
             [&] { f.put(f.symbol_offset(named_symbol()) + l.st_value, l.addr_size, 0); }},
            // The undefined symbol gets the value of the first defined one.
            {"undefined-value",
             [&] {
                 std::uint64_t defined = 1;
                 while (
                     defined <= last_global &&
                     (!f.global(defined) || f.get(f.symbol_offset(defined) + l.st_shndx, 2) == 0))
                     ++defined;
                 if (defined > last_global)
                     throw elfhash::cli::elf_error("the fixture defines no symbol");
                 f.put(f.symbol_offset(named_symbol()) + l.st_value, l.addr_size,
                       f.get(f.symbol_offset(defined) + l.st_value, l.addr_size));
             }},
        };
        for (std::size_t start = 0; start <= mode.size();) {
            std::size_t end = std::min(mode.find('+', start), mode.size());
            const std::string one = mode.substr(start, end - start);
            start = end + 1;
            if (one.find('=') != std::string::npos) {
                write_field(f, one);
                continue;
            }
            auto m = modes.find(one);
            if (m == modes.end()) {
                std::fprintf(stderr, "corrupt_elf: unknown mode %s\n", mode.c_str());
                return 2;
            }
            m->second();
        }
        std::FILE *out = std::fopen(argv[3], "wb");
        if (!out || std::fwrite(f.bytes.data(), 1, f.bytes.size(), out) != f.bytes.size() ||
            std::fclose(out) != 0) {
            std::perror(argv[3]);
            return 2;
        }
    } catch (const elfhash::cli::elf_error &e) {
        std::string message;
        for (const elfhash::cli::elf_error::part &p : e.parts())
            message += p.text;
        std::fprintf(stderr, "corrupt_elf: %s: %s\n", argv[2], message.c_str());
        return 2;
    } catch (const std::logic_error &e) { // a VALUE that is not a number
        std::fprintf(stderr, "corrupt_elf: %s: %s\n", mode.c_str(), e.what());
        return 2;
    }
    return 0;
}
