// SPDX-License-Identifier: MIT
#include "symbol_versions.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace elfcheck {

namespace {

constexpr std::size_t verdef_size = 20, verdaux_size = 8, verneed_size = 16, vernaux_size = 16;
constexpr std::uint16_t ver_flg_base = 1;

// A version as its record gives it, before its names are looked up.
struct record {
    std::uint16_t index;
    version_kind kind;
    bool base;
    std::uint32_t name, file; // offsets in the string table
    const std::string *label;  // of the table it is in
};

// The records of one table, each checked to lie inside it.
class table_records {
public:
    table_records(const elf_file &file, const extent &table)
        : file_(file), table_(table), bytes_(table.size ? file.contents(table) : nullptr)
    {
    }
    const std::string &label() const { return table_.label; }

    // The record of `size` bytes at `offset`.  Records of a sound table do
    // not overlap, so together they fit in it: more means chains that share
    // records, whose walks would cost more than the table's size.
    const unsigned char *at(std::uint64_t offset, std::size_t size, const char *what)
    {
        if (!inside(offset, size, table_.size))
            throw elf_error(label() + ": " + what + " at offset " + str(offset) +
                            " runs past the end of the table (" + str(table_.size) + " bytes)");
        used_ += size;
        if (used_ > table_.size)
            throw elf_error(label() + ": its chains hold more records than fit in its " +
                            str(table_.size) + " bytes");
        return bytes_ + offset;
    }
    std::uint64_t half(const unsigned char *p) const { return file_.read(p, 2); }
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
    // The next record of a chain, which a loader follows until a link of 0.
    // Each must come after the one before, or the loader's walk never ends.
    std::uint64_t next(std::uint64_t offset, std::uint32_t step, const std::string &chain) const
    {
        std::uint64_t to = follow(offset, step);
        if (to <= offset)
            throw elf_error(label() + ": the chain of " + chain + " loops back from offset " +
                            str(offset) + " to offset " + str(to));
        return to;
    }
    void require_count(std::uint64_t found, std::uint64_t count, const std::string &chain) const
    {
        if (found != count)
            throw elf_error(label() + ": the chain of " + chain + " has " + str(found) +
                            " entries, but its count is " + str(count));
    }

private:
    const elf_file &file_;
    const extent &table_;
    const unsigned char *bytes_;
    std::uint64_t used_ = 0; // bytes of the records read
};

void read_definitions(const elf_file &file, const version_tables &t, std::vector<record> &out)
{
    table_records defs(file, t.verdef);
    std::uint64_t found = 0;
    for (std::uint64_t at = 0;;) {
        const unsigned char *d = defs.at(at, verdef_size, "the version definition");
        if (defs.half(d) != 1)
            throw elf_error(defs.label() + ": the version definition at offset " + str(at) +
                            " has version " + str(defs.half(d)) + ", not 1");
        const unsigned char *aux = defs.at(defs.follow(at, defs.word(d + 12)), verdaux_size,
                                           "the name of a version definition");
        out.push_back({static_cast<std::uint16_t>(defs.half(d + 4) & 0x7fff),
                       version_kind::definition, (defs.half(d + 2) & ver_flg_base) != 0,
                       defs.word(aux), 0, &defs.label()});
        ++found;
        std::uint32_t step = defs.word(d + 16);
        if (step == 0)
            break;
        at = defs.next(at, step, "version definitions");
    }
    defs.require_count(found, t.verdef_count, "version definitions");
}

void read_needs(const elf_file &file, const version_tables &t, std::vector<record> &out)
{
    table_records needs(file, t.verneed);
    std::uint64_t found = 0;
    for (std::uint64_t at = 0;;) {
        const unsigned char *n = needs.at(at, verneed_size, "the version need");
        if (needs.half(n) != 1)
            throw elf_error(needs.label() + ": the version need at offset " + str(at) +
                            " has version " + str(needs.half(n)) + ", not 1");
        std::uint32_t file_name = needs.word(n + 4);
        std::uint64_t versions = 0;
        for (std::uint64_t a = needs.follow(at, needs.word(n + 8));;) {
            const unsigned char *aux = needs.at(a, vernaux_size, "the version of a need");
            out.push_back({static_cast<std::uint16_t>(needs.half(aux + 6) & 0x7fff),
                           version_kind::need, false, needs.word(aux + 8), file_name,
                           &needs.label()});
            ++versions;
            std::uint32_t step = needs.word(aux + 12);
            if (step == 0)
                break;
            a = needs.next(a, step, "versions of the need at offset " + str(at));
        }
        needs.require_count(versions, needs.half(n + 2),
                            "versions of the need at offset " + str(at));
        ++found;
        std::uint32_t step = needs.word(n + 12);
        if (step == 0)
            break;
        at = needs.next(at, step, "version needs");
    }
    needs.require_count(found, t.verneed_count, "version needs");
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
            throw elf_error(strings.label + ": the version name at offset " + str(offset) +
                            " is outside it (" + str(strings.size) + " bytes)");
        if (!searched || offset > zero) {
            const void *end = std::memchr(s + offset, 0, static_cast<std::size_t>(strings.size - offset));
            if (!end)
                throw elf_error(strings.label + ": the version name at offset " + str(offset) +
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
    std::vector<std::pair<std::uint32_t, std::string_view *>> names;
    for (const record &r : records) {
        version &v = by_index_[r.index];
        // Below 2 an index means no version, whatever a record says: the
        // base definition has index 1.
        if (v.kind != version_kind::no_versions && r.index > 1)
            throw elf_error(*r.label + ": version index " + str(r.index) + " is given twice");
        v.kind = r.kind;
        v.base = r.base;
        names.emplace_back(r.name, &v.name);
        if (r.kind == version_kind::need)
            names.emplace_back(r.file, &v.file);
    }
    look_up_names(file, t.strings, std::move(names));

    if (t.versym.size == 0)
        return;
    versym_ = file.contents(t.versym);
    if (t.versym.size / 2 < symbols)
        throw elf_error(t.versym.label + ": " + str(t.versym.size / 2) + " version entries for " +
                        str(symbols) + " symbols");
    for (std::size_t i = 0; i < symbols; ++i) {
        std::size_t index = of(i).index();
        if (index > 1 && (index >= by_index_.size() ||
                          by_index_[index].kind == version_kind::no_versions))
            throw elf_error(t.versym.label + ": symbol " + str(i) + " has version index " +
                            str(index) + ", which no version definition or need gives");
    }
}

symbol_version symbol_versions::of(std::size_t symbol) const
{
    symbol_version v;
    if (!versym_)
        return v;
    v.versym = static_cast<std::uint16_t>(file_.read(versym_ + 2 * symbol, 2));
    std::size_t index = v.index();
    if (index < 2 || index >= by_index_.size()) {
        v.kind = version_kind::unversioned;
        return v;
    }
    const version &known = by_index_[index];
    v.kind = known.kind;
    v.base = known.base;
    v.name = known.name;
    v.file = known.file;
    return v;
}

} // namespace elfcheck
