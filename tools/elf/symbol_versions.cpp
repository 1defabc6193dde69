// SPDX-License-Identifier: MIT
#include "symbol_versions.hpp"

#include <elfhash/version_view.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace elfhash::cli {

namespace {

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

// The words of messages about the records of each kind.
const char *record_words(chain_fault::record r)
{
    switch (r) {
    case chain_fault::record::verdef: return "the version definition";
    case chain_fault::record::verdaux: return "the name of a version definition";
    case chain_fault::record::verneed: return "the version need";
    case chain_fault::record::vernaux: return "the version of a need";
    }
    return "the record";
}

// A chain as messages name it: the definitions, the needs, or the versions
// of the need at an offset; made words only for a message.
struct chain_name {
    static constexpr std::uint64_t no_need = ~std::uint64_t{0};
    const char *words;
    std::uint64_t need = no_need;

    std::string text() const
    {
        return need == no_need ? words : "versions of the need at offset " + str(need);
    }
};
constexpr chain_name definitions_chain{"version definitions"}, needs_chain{"version needs"};

// What the command asks of a table's chains beyond what a walk of them
// checks: where it found them wanting, if anywhere.
struct chain_check {
    const extent &table;
    std::string error; // the message after the table's place; empty while sound
    std::vector<elf_error> &miscounted; // the chains whose count is not their length

    bool fail(std::string message)
    {
        error = std::move(message);
        return false;
    }
    // A record of a top-level chain starts with its version, which is 1.
    bool version_1(std::uint16_t version, std::uint64_t offset, chain_fault::record r)
    {
        return version == 1 || fail(std::string(": ") + record_words(r) + " at offset " +
                                    str(offset) + " has version " + str(version) + ", not 1");
    }
    // A chain has the records its count gives, as linkers write it; the
    // loader follows the links to the end of the chain and reads no count,
    // so that one that disagrees, or is not given, is kept, not raised.
    // `more` says of other chains so counted.
    void counted(const chain_name &chain, std::uint64_t found, std::optional<std::uint64_t> count,
                 const std::string &more = {})
    {
        if (found != count)
            miscounted.emplace_back(table.where,
                                    ": the chain of " + chain.text() + " has " + str(found) +
                                        " entries, but its count is " +
                                        (count ? str(*count) : std::string("not given")) + more);
    }
    // Throws the error of a walk that stopped short; `chain` names the chain
    // whose link led back.
    void raise(const chain_walk &w, const chain_name &chain) const
    {
        const chain_fault &f = w.fault;
        switch (f.what) {
        case chain_fault::kind::none:
            break;
        case chain_fault::kind::outside:
            throw elf_error(table.where, std::string(": ") + record_words(f.of) + " at offset " +
                                             str(f.offset) + " runs past the end of the table (" +
                                             str(table.size) + " bytes)");
        case chain_fault::kind::overfull:
            throw elf_error(table.where, ": its chains hold more records than fit in its " +
                                             str(table.size) + " bytes");
        case chain_fault::kind::loops_back:
            throw elf_error(table.where, ": the chain of " + chain.text() +
                                             " loops back from offset " + str(f.offset) +
                                             " to offset " + str(f.to));
        }
        if (!error.empty())
            throw elf_error(table.where, error);
    }
};

// A visit of the view's walks, which may not throw: what it throws (an
// allocation's failure) is kept, and thrown again once the walk is over.
template <class Visit>
auto kept(std::exception_ptr &thrown, Visit visit)
{
    return [&thrown, visit](const auto &r) noexcept {
        try {
            return visit(r);
        } catch (...) {
            thrown = std::current_exception();
            return false;
        }
    };
}

// The view of a file's version chains, each table opened as it is read.
version_view view_of(const elf_file &file, const extent &verdef, const extent &verneed)
{
    auto span = [&](const extent &e) {
        return e.size ? byte_span{file.contents(e), static_cast<std::size_t>(e.size)} : byte_span{};
    };
    return version_view({}, span(verdef), span(verneed), {},
                        file.big_endian() ? byte_order::big : byte_order::little, file.is64());
}

// Every definition, each with the name its first Verdaux gives.  Returns
// the reach of what it read.
std::uint64_t read_definitions(const version_view &view, const version_tables &t,
                               std::vector<record> &out, std::vector<elf_error> &miscounted)
{
    chain_check check{t.verdef, {}, miscounted};
    chain_walk w;
    std::uint64_t found = 0;
    std::exception_ptr thrown;
    view.each_definition(w, kept(thrown, [&](const verdef_record &d) {
        verdaux_record name;
        if (!check.version_1(d.version, d.offset, chain_fault::record::verdef) ||
            !view.definition_name(d, w, name))
            return false;
        out.push_back({static_cast<std::uint16_t>(d.index & 0x7fff), version_kind::definition,
                       d.flags, d.hash, name.name, 0, &t.verdef.where, t.verdef.offset + d.offset});
        ++found;
        return true;
    }));
    if (thrown)
        std::rethrow_exception(thrown);
    check.raise(w, definitions_chain);
    check.counted(definitions_chain, found, t.verdef_count);
    return std::max(w.used, w.end);
}

// Every version of every need.  Returns the reach of what it read.
std::uint64_t read_needs(const version_view &view, const version_tables &t,
                         std::vector<record> &out, std::vector<elf_error> &miscounted)
{
    chain_check check{t.verneed, {}, miscounted};
    chain_walk w;
    std::uint64_t found = 0;
    chain_name chain = needs_chain; // the one whose walk stopped
    // Of the needs whose vn_cnt is not their chain's length, the first is
    // told and the others counted: a warning for each would be output in
    // proportion to the table.
    struct miscount {
        chain_name chain;
        std::uint64_t found, count;
    };
    std::optional<miscount> first_miscounted;
    std::uint64_t other_miscounted = 0;
    std::exception_ptr thrown;
    view.each_need(w, kept(thrown, [&](const verneed_record &n) {
        if (!check.version_1(n.version, n.offset, chain_fault::record::verneed))
            return false;
        const chain_name versions{nullptr, n.offset};
        std::uint64_t versions_found = 0;
        if (!view.each_need_version(n, w, kept(thrown, [&](const vernaux_record &a) {
                out.push_back({static_cast<std::uint16_t>(a.index & 0x7fff), version_kind::need,
                               a.flags, a.hash, a.name, n.file, &t.verneed.where,
                               t.verneed.offset + a.offset});
                ++versions_found;
                return true;
            }))) {
            chain = versions;
            return false;
        }
        ++found;
        if (versions_found != n.count && first_miscounted)
            ++other_miscounted;
        else if (versions_found != n.count)
            first_miscounted = miscount{versions, versions_found, n.count};
        return true;
    }));
    if (thrown)
        std::rethrow_exception(thrown);
    check.raise(w, chain);
    check.counted(needs_chain, found, t.verneed_count);
    if (first_miscounted)
        check.counted(first_miscounted->chain, first_miscounted->found, first_miscounted->count,
                      other_miscounted == 0
                          ? std::string()
                          : ", and so are the counts of " + str(other_miscounted) + " other need" +
                                (other_miscounted == 1 ? "" : "s"));
    return std::max(w.used, w.end);
}

// Points each view at its zero-terminated name in the string table.  The
// offsets are taken in order, so that each byte is searched once however
// many names end at the same zero.  Returns the bytes it searched, and one
// past the last zero.
std::pair<std::uint64_t, std::uint64_t>
look_up_names(const elf_file &file, const extent &strings,
              std::vector<std::pair<std::uint32_t, std::string_view *>> names)
{
    if (names.empty())
        return {0, 0};
    const char *s = reinterpret_cast<const char *>(strings.size ? file.contents(strings) : nullptr);
    std::sort(names.begin(), names.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::uint64_t zero = 0; // of the name before
    bool searched = false;
    std::uint64_t cost = 0;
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
            cost += zero + 1 - offset;
            searched = true;
        }
        *view = std::string_view(s + offset, static_cast<std::size_t>(zero - offset));
    }
    return {cost, zero + 1};
}

} // namespace

version_definitions::version_definitions(const elf_file &file, const version_tables &t)
{
    std::vector<record> records;
    if (t.verdef.size != 0)
        verdef_reach_ = read_definitions(view_of(file, t.verdef, {}), t, records, miscounted_);
    if (t.verneed.size != 0)
        verneed_reach_ = read_needs(view_of(file, {}, t.verneed), t, records, miscounted_);

    std::vector<std::pair<std::uint32_t, std::string_view *>> names;
    records_.resize(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        const record &r = records[k];
        records_[k] = {r.kind, r.index, r.flags, r.hash, {}, {}, *r.table, r.offset};
        names.emplace_back(r.name, &records_[k].name);
        if (r.kind == version_kind::need)
            names.emplace_back(r.file, &records_[k].file);
    }
    // In order of index; of one index, in the order of the chains.  The
    // loader knows an index by the last record of the highest rank
    // (elfhash::known_rank); a base definition, which names the object,
    // stands for its index only where nothing else gives it.
    std::stable_sort(records.begin(), records.end(),
                     [](const record &a, const record &b) { return a.index < b.index; });
    auto rank = [](const record &r) { return known_rank(r.kind == version_kind::need, r.flags); };
    std::size_t kept = 0; // records [0, kept): one per index, the one it is known by
    for (const record &r : records) {
        if (kept != 0 && records[kept - 1].index == r.index) {
            if (rank(r) >= rank(records[kept - 1]))
                records[kept - 1] = r;
            continue;
        }
        records[kept++] = r;
    }
    records.resize(kept);
    by_index_.reserve(records.size());
    for (const record &r : records)
        by_index_.push_back({r.index, r.kind,
                             r.kind == version_kind::definition && (r.flags & ver_flg_base) != 0,
                             r.hash, {}, {}});
    // The views are set once the vector no longer moves.
    for (std::size_t k = 0; k < records.size(); ++k) {
        names.emplace_back(records[k].name, &by_index_[k].name);
        if (records[k].kind == version_kind::need)
            names.emplace_back(records[k].file, &by_index_[k].file);
        place(by_index_[k].index, k);
    }
    const auto [searched, reach] = look_up_names(file, t.strings, std::move(names));
    cost_ = verdef_reach_ + verneed_reach_ + searched;
    names_reach_ = reach;
}

void version_definitions::place(std::uint16_t index, std::size_t k)
{
    if (index_.empty()) {
        index_.reserve(page_count + page_size); // room for one page of slots
        index_.assign(page_count, 0);
    }
    std::size_t page = index_[index / page_size];
    if (page == 0) {
        page = (index_.size() - page_count) / page_size + 1;
        index_.resize(index_.size() + page_size, 0);
        index_[index / page_size] = static_cast<std::uint16_t>(page);
    }
    index_[page_count + (page - 1) * page_size + index % page_size] =
        static_cast<std::uint16_t>(k + 1);
}

bool version_definitions::fits(const version_tables &t) const
{
    return verdef_reach_ <= t.verdef.size && verneed_reach_ <= t.verneed.size &&
           names_reach_ <= t.strings.size;
}

symbol_versions::symbol_versions(const elf_file &file, const version_tables &t, std::size_t symbols)
    : symbol_versions(file, std::make_shared<const version_definitions>(file, t), t.versym, symbols)
{
}

symbol_versions::symbol_versions(const elf_file &file,
                                 std::shared_ptr<const version_definitions> definitions,
                                 const extent &versym, std::size_t symbols)
    : definitions_(std::move(definitions))
{
    if (versym.size == 0 || definitions_->records().empty())
        return;
    entries_ = version_view({file.contents(versym), static_cast<std::size_t>(versym.size)}, {}, {},
                            {}, file.big_endian() ? byte_order::big : byte_order::little);
    present_ = true;
    if (versym.size / 2 < symbols)
        throw elf_error(versym, ": " + str(versym.size / 2) + " version entries for " +
                                    str(symbols) + " symbols");
    // Symbols of one version mostly come together: the last index found is
    // asked first.
    std::uint16_t known = 1;
    for (std::size_t i = 0; i < symbols; ++i) {
        table_error unused = table_error::none;
        std::uint16_t entry = 0;
        entries_.versym(i, entry, unused);
        const std::uint16_t index = static_cast<std::uint16_t>(entry & 0x7fff);
        if (index <= 1 || index == known)
            continue;
        if (!definitions_->find(index))
            throw elf_error(versym, ": symbol " + str(i) + " has version index " + str(index) +
                                        ", which no version definition or need gives");
        known = index;
    }
}

symbol_version symbol_versions::of(std::size_t symbol) const
{
    symbol_version v;
    if (!present_)
        return v;
    table_error unused = table_error::none; // the constructor checked the entries are there
    entries_.versym(symbol, v.versym, unused);
    v.kind = version_kind::unversioned;
    const version_definitions::version *known = definitions_->find(v.index());
    if (!known)
        return v;
    v.recorded = true;
    v.base = known->base;
    v.hash = known->hash;
    v.record_name = known->name;
    if (v.index() < 2) { // a version only to a lookup by version
        if (v.registered())
            v.name = known->name;
        return v;
    }
    v.kind = known->kind;
    v.name = known->name;
    v.file = known->file;
    return v;
}

} // namespace elfhash::cli
