// SPDX-License-Identifier: MIT
#include "symbol_versions.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace elfhash::cli {

namespace {

constexpr std::uint16_t ver_flg_base = 1;

// A version as its record gives it, before its names are looked up.
struct record {
    std::uint16_t index;
    version_kind kind;
    std::uint16_t flags;
    std::uint32_t hash;
    std::uint32_t name, file; // offsets in the string table
    const region *table;      // the table it is in
    std::uint64_t offset;     // of the record, in the file
};

// The layout of the records of one kind of chain: a record of `size`
// bytes, whose link to the next (a byte offset from the record) is at
// `link_at`; the chain is named `chain` in messages, a record `what`.
struct chain_layout {
    std::size_t size, link_at;
    const char *what, *chain;
};
constexpr chain_layout verdef_chain{20, 16, "the version definition", "version definitions"};
constexpr chain_layout verdaux_record{8, 4, "the name of a version definition", nullptr};
constexpr chain_layout verneed_chain{16, 12, "the version need", "version needs"};
constexpr chain_layout vernaux_chain{16, 12, "the version of a need", nullptr};

// The records of one table, each checked to lie inside it.
class table_records {
public:
    table_records(const elf_file &file, const extent &table)
        : file_(file), table_(table), bytes_(table.size ? file.contents(table) : nullptr)
    {
    }
    const region &where() const { return table_.where; }
    std::uint64_t in_file(std::uint64_t offset) const { return table_.offset + offset; }

    // The record at `offset`.  Records of a sound table do not overlap, so
    // together they fit in it: more means chains that share records, whose
    // walks would cost more than the table's size.
    const unsigned char *at(std::uint64_t offset, const chain_layout &l)
    {
        if (!inside(offset, l.size, table_.size))
            throw elf_error(where(), std::string(": ") + l.what + " at offset " + str(offset) +
                                         " runs past the end of the table (" + str(table_.size) +
                                         " bytes)");
        used_ += l.size;
        if (used_ > table_.size)
            throw elf_error(where(), ": its chains hold more records than fit in its " +
                                         str(table_.size) + " bytes");
        return bytes_ + offset;
    }
    std::uint16_t half(const unsigned char *p) const
    {
        return static_cast<std::uint16_t>(file_.read(p, 2));
    }
    std::uint32_t word(const unsigned char *p) const
    {
        return static_cast<std::uint32_t>(file_.read(p, 4));
    }

    // Where a link of `step` bytes from `offset` leads: a 32-bit loader's
    // address arithmetic wraps around, so a link can lead back.
    std::uint64_t follow(std::uint64_t offset, std::uint32_t step) const
    {
        std::uint64_t to = offset + step;
        return file_.is64() ? to : to & 0xffffffffu;
    }

    // Walks the chain from `first`, which a loader follows until a link of
    // 0, calling visit(record, offset) on each, and checks that it has
    // `count` records.  Each must come after the one before, or the
    // loader's walk never ends.
    template <class Visit>
    void walk(std::uint64_t first, const chain_layout &l, const std::string &chain,
              std::uint64_t count, Visit visit)
    {
        std::uint64_t found = 0;
        for (std::uint64_t offset = first;;) {
            const unsigned char *r = at(offset, l);
            visit(r, offset);
            ++found;
            std::uint32_t step = word(r + l.link_at);
            if (step == 0)
                break;
            std::uint64_t to = follow(offset, step);
            if (to <= offset)
                throw elf_error(where(), ": the chain of " + chain + " loops back from offset " +
                                             str(offset) + " to offset " + str(to));
            offset = to;
        }
        if (found != count)
            throw elf_error(where(), ": the chain of " + chain + " has " + str(found) +
                                         " entries, but its count is " + str(count));
    }

    // A record of a top-level chain starts with its version, which is 1.
    void require_version_1(const unsigned char *r, std::uint64_t offset, const chain_layout &l)
    {
        if (half(r) != 1)
            throw elf_error(where(), std::string(": ") + l.what + " at offset " + str(offset) +
                                         " has version " + str(half(r)) + ", not 1");
    }

private:
    const elf_file &file_;
    const extent &table_;
    const unsigned char *bytes_;
    std::uint64_t used_ = 0; // bytes of the records read
};

// Elfxx_Verdef: vd_version, vd_flags, vd_ndx, vd_cnt (2 bytes each),
// vd_hash, vd_aux, vd_next (4); its first Elfxx_Verdaux gives the name.
void read_definitions(const elf_file &file, const version_tables &t, std::vector<record> &out)
{
    table_records defs(file, t.verdef);
    defs.walk(0, verdef_chain, verdef_chain.chain, t.verdef_count,
              [&](const unsigned char *d, std::uint64_t at) {
                  defs.require_version_1(d, at, verdef_chain);
                  const unsigned char *aux =
                      defs.at(defs.follow(at, defs.word(d + 12)), verdaux_record);
                  out.push_back({static_cast<std::uint16_t>(defs.half(d + 4) & 0x7fff),
                                 version_kind::definition, defs.half(d + 2), defs.word(d + 8),
                                 defs.word(aux), 0, &defs.where(), defs.in_file(at)});
              });
}

// Elfxx_Verneed: vn_version, vn_cnt (2 bytes each), vn_file, vn_aux,
// vn_next (4), then vn_cnt Elfxx_Vernaux: vna_hash (4), vna_flags,
// vna_other (2 each: vna_other is the version's index), vna_name,
// vna_next (4).
void read_needs(const elf_file &file, const version_tables &t, std::vector<record> &out)
{
    table_records needs(file, t.verneed);
    needs.walk(0, verneed_chain, verneed_chain.chain, t.verneed_count,
               [&](const unsigned char *n, std::uint64_t at) {
                   needs.require_version_1(n, at, verneed_chain);
                   const std::uint32_t file_name = needs.word(n + 4);
                   needs.walk(needs.follow(at, needs.word(n + 8)), vernaux_chain,
                              "versions of the need at offset " + str(at), needs.half(n + 2),
                              [&](const unsigned char *aux, std::uint64_t offset) {
                                  out.push_back(
                                      {static_cast<std::uint16_t>(needs.half(aux + 6) & 0x7fff),
                                       version_kind::need, needs.half(aux + 4), needs.word(aux),
                                       needs.word(aux + 8), file_name, &needs.where(),
                                       needs.in_file(offset)});
                              });
               });
}

// Points each view at its zero-terminated name in the string table.  The
// offsets are taken in order, so that each byte is searched once however
// many names end at the same zero.
void look_up_names(const elf_file &file, const extent &strings,
                   std::vector<std::pair<std::uint32_t, std::string_view *>> names)
{
    if (names.empty())
        return;
    const char *s = reinterpret_cast<const char *>(strings.size ? file.contents(strings) : nullptr);
    std::sort(names.begin(), names.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::uint64_t zero = 0; // of the name before
    bool searched = false;
    for (const auto &[offset, view] : names) {
        if (offset >= strings.size)
            throw elf_error(strings, ": the version name at offset " + str(offset) +
                                         " is outside it (" + str(strings.size) + " bytes)");
        if (!searched || offset > zero) {
            const void *end =
                std::memchr(s + offset, 0, static_cast<std::size_t>(strings.size - offset));
            if (!end)
                throw elf_error(strings, ": the version name at offset " + str(offset) +
                                             " runs off its end");
            zero = static_cast<std::uint64_t>(static_cast<const char *>(end) - s);
            searched = true;
        }
        *view = std::string_view(s + offset, static_cast<std::size_t>(zero - offset));
    }
}

} // namespace

symbol_versions::symbol_versions(const elf_file &file, const version_tables &t, std::size_t symbols)
    : file_(file)
{
    std::vector<record> records;
    if (t.verdef.size != 0)
        read_definitions(file, t, records);
    if (t.verneed.size != 0)
        read_needs(file, t, records);

    std::uint16_t last = 0;
    for (const record &r : records)
        last = std::max(last, r.index);
    by_index_.resize(records.empty() ? 0 : last + std::size_t{1});
    records_.resize(records.size());
    std::vector<std::pair<std::uint32_t, std::string_view *>> names;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const record &r = records[k];
        version &v = by_index_[r.index];
        // Below 2 an index means no version to a lookup of a name alone,
        // whatever a record says: the base definition has index 1.
        if (v.kind != version_kind::no_versions && r.index > 1)
            throw elf_error(*r.table, ": version index " + str(r.index) + " is given twice");
        v.kind = r.kind;
        v.base = r.kind == version_kind::definition && (r.flags & ver_flg_base) != 0;
        v.hash = r.hash;
        records_[k] = {r.kind, r.index, r.flags, r.hash, {}, {}, *r.table, r.offset};
        names.emplace_back(r.name, &v.name);
        names.emplace_back(r.name, &records_[k].name);
        if (r.kind == version_kind::need) {
            names.emplace_back(r.file, &v.file);
            names.emplace_back(r.file, &records_[k].file);
        }
    }
    look_up_names(file, t.strings, std::move(names));

    if (t.versym.size == 0)
        return;
    versym_ = file.contents(t.versym);
    if (t.versym.size / 2 < symbols)
        throw elf_error(t.versym, ": " + str(t.versym.size / 2) + " version entries for " +
                                      str(symbols) + " symbols");
    for (std::size_t i = 0; i < symbols; ++i) {
        std::size_t index = of(i).index();
        if (index > 1 && (index >= by_index_.size() ||
                          by_index_[index].kind == version_kind::no_versions))
            throw elf_error(t.versym, ": symbol " + str(i) + " has version index " + str(index) +
                                          ", which no version definition or need gives");
    }
}

symbol_version symbol_versions::of(std::size_t symbol) const
{
    symbol_version v;
    if (!versym_)
        return v;
    v.versym = static_cast<std::uint16_t>(file_.read(versym_ + 2 * symbol, 2));
    std::size_t index = v.index();
    v.kind = version_kind::unversioned;
    if (index >= by_index_.size())
        return v;
    const version &known = by_index_[index];
    v.recorded = known.kind != version_kind::no_versions;
    v.base = known.base;
    v.hash = known.hash;
    v.record_name = known.name;
    if (index < 2) { // a version only to a lookup by version
        if (v.registered())
            v.name = known.name;
        return v;
    }
    v.kind = known.kind;
    v.name = known.name;
    v.file = known.file;
    return v;
}

} // namespace elfhash::cli
