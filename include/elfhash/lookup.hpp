// SPDX-License-Identifier: MIT
// The loader's lookup of a name, or of a name at a version, in one object's
// dynamic tables: the table the loader reads (a GNU table, or on MIPS its
// xhash table, before a SysV one), walked as it walks it, each symbol met
// treated by the rule of lookup_rule.hpp.  The versions, as the GNU C
// library's loader shows them:
//   NAME (dlsym): an unversioned definition (index 0 or 1, hidden or not)
//     is compared at once.  A versioned one that is not hidden is taken
//     only if the walk ends at no unversioned one and meets no other such
//     versioned one: two leave the lookup with none.  A hidden one never is.
//   NAME at VERSION (dlvsym): only a symbol whose index the loader knows as
//     VERSION, by its record's hash and then its name, hidden or not; any
//     definition of the name where the object has no versions.
// No allocation, no exception: an error value where the loader would read
// outside the tables given.
#ifndef ELFHASH_LOOKUP_HPP
#define ELFHASH_LOOKUP_HPP

#include "bytes.hpp"
#include "gnu_view.hpp"
#include "lookup_rule.hpp"
#include "name_hash.hpp"
#include "symbol_view.hpp"
#include "sysv_view.hpp"
#include "table_error.hpp"
#include "version_view.hpp"

#include <cstddef>
#include <cstdint>

namespace elfhash {

// What a lookup reads of one object.  Views left invalid are absent.
struct dynamic_tables {
    symbol_view symbols;
    version_view versions;
    gnu_view gnu;   // DT_GNU_HASH, or on MIPS DT_MIPS_XHASH
    sysv_view sysv; // DT_HASH
    unsigned machine = 0; // e_machine
    // The error of opening the table the loader reads, if that failed:
    // every lookup returns it.
    table_error error = table_error::none;
};

struct lookup_result {
    bool found = false;
    std::size_t index = 0; // of the symbol, if found
    table_error error = table_error::none;
};

namespace detail {

// One lookup, fed the symbols the walk compares.
class symbol_search {
public:
    symbol_search(const dynamic_tables &t, name_ref name, const name_ref *version) noexcept
        : t_(t), name_(name), version_(version),
          version_hash_(version ? elf_hash_of(*version) : 0)
    {
    }

    // For each symbol the walk meets; false once the search ends.
    bool consider(std::size_t i) noexcept
    {
        symbol_entry e;
        if (!t_.symbols.read(i, e)) {
            error_ = i >= t_.symbols.count() ? table_error::index_out_of_range
                                             : table_error::symbol_outside;
            return false;
        }
        if (!value_taken(e.value, e.shndx, e.type()) || !type_taken(e.type()) ||
            !machine_takes(t_.machine, e.shndx, e.other))
            return true;
        if (!t_.symbols.name_is(e.name, name_, error_))
            return error_ == table_error::none;
        if (t_.versions.present()) {
            std::uint16_t v = 0;
            if (!t_.versions.versym(i, v, error_))
                return false;
            if (!version_) {
                const version_fit fit = name_version_fit(v);
                if (fit == version_fit::default_version)
                    defaults_.meet(i, end_of_search(e.binding(), e.visibility()));
                if (fit != version_fit::compared)
                    return true;
            } else if (!t_.versions.index_is(static_cast<std::uint16_t>(v & 0x7fffu), version_hash_,
                                             *version_, error_)) {
                return error_ == table_error::none;
            }
        }
        ended_ = true;
        if (end_of_search(e.binding(), e.visibility()) == search_end::returned) {
            found_ = true;
            index_ = i;
        }
        return false;
    }

    lookup_result result(table_error walk) const noexcept
    {
        lookup_result r;
        r.error = walk != table_error::none ? walk : error_;
        if (r.error != table_error::none)
            return r;
        if (found_ || ended_) {
            r.found = found_;
            r.index = index_;
        } else if (defaults_.taken()) {
            r.found = true;
            r.index = defaults_.only();
        }
        return r;
    }

private:
    const dynamic_tables &t_;
    name_ref name_;
    const name_ref *version_;
    std::uint32_t version_hash_;
    table_error error_ = table_error::none;
    bool found_ = false, ended_ = false;
    std::size_t index_ = 0;
    default_versions defaults_;
};

inline lookup_result lookup_in(const dynamic_tables &t, name_ref name,
                               const name_ref *version) noexcept
{
    if (t.error != table_error::none)
        return {false, 0, t.error};
    symbol_search search(t, name, version);
    auto meet = [&](std::size_t i) { return search.consider(i); };
    if (t.gnu.valid())
        return search.result(t.gnu.walk(gnu_hash_of(name), meet));
    if (t.sysv.valid())
        return search.result(t.sysv.walk(elf_hash_of(name), meet));
    return {false, 0, table_error::no_table};
}

} // namespace detail

// What dlsym(name) returns from this object alone.
inline lookup_result lookup(const dynamic_tables &t, name_ref name) noexcept
{
    return detail::lookup_in(t, name, nullptr);
}

// What dlvsym(name, version) returns from this object alone.
inline lookup_result lookup(const dynamic_tables &t, name_ref name, name_ref version) noexcept
{
    return detail::lookup_in(t, name, &version);
}

} // namespace elfhash

#endif // ELFHASH_LOOKUP_HPP
