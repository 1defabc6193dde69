// SPDX-License-Identifier: MIT
// The loader's lookup in an object loaded in this process, as
// dl_iterate_phdr reports it: find(name) is what dlsym returns for the name
// from this object alone, find(name, version) what dlvsym does.
//
// The dynamic segment's address entries are read as the loader left them.
// The GNU C library rewrites some of them in place with the load address
// (DT_SYMTAB, DT_STRTAB, DT_HASH, DT_GNU_HASH, DT_VERSYM) but not others
// (DT_VERDEF), and none where the dynamic segment is read-only (MIPS,
// RISC-V, the vDSO).  So each entry is taken as an address where it lies in
// one of the object's load segments, else as an offset from the load
// address where that does; every table read is bounded by the end of the
// segment that holds it.  Needs <link.h>; no allocation, no exceptions.
#ifndef ELFHASH_LOADED_OBJECT_HPP
#define ELFHASH_LOADED_OBJECT_HPP

#include "bytes.hpp"
#include "gnu_view.hpp"
#include "lookup.hpp"
#include "symbol_count.hpp"
#include "symbol_view.hpp"
#include "sysv_view.hpp"
#include "table_error.hpp"
#include "version_view.hpp"

#include <link.h>

#include <cstddef>
#include <cstdint>

namespace elfhash {

class loaded_object {
public:
    explicit loaded_object(const dl_phdr_info &info) noexcept : info_(info) { open(); }

    // Why lookups in this object fail, if they all do: no dynamic segment,
    // no hash table, or one no loader can walk.
    table_error error() const noexcept { return tables_.error; }
    // What the lookups read, for callers that want more than a symbol.
    const dynamic_tables &tables() const noexcept { return tables_; }

    const ElfW(Sym) *find(name_ref name) const noexcept { return symbol(lookup(tables_, name)); }
    const ElfW(Sym) *find(name_ref name, name_ref version) const noexcept
    {
        return symbol(lookup(tables_, name, version));
    }

private:
    static constexpr bool is64 = sizeof(ElfW(Addr)) == 8;
    static constexpr ElfW(Sxword) dt_mips_symtabno = 0x70000011, dt_mips_xhash = 0x70000036;

    const ElfW(Sym) *symbol(const lookup_result &r) const noexcept
    {
        if (!r.found)
            return nullptr;
        return reinterpret_cast<const ElfW(Sym) *>(tables_.symbols.bytes().data) + r.index;
    }

    // The bytes from address a to the end of the load segment that holds
    // it; none if no readable one does.
    byte_span from(std::uintptr_t a) const noexcept
    {
        for (ElfW(Half) k = 0; k < info_.dlpi_phnum; ++k) {
            const ElfW(Phdr) &p = info_.dlpi_phdr[k];
            const std::uintptr_t lo = info_.dlpi_addr + p.p_vaddr;
            if (p.p_type == PT_LOAD && (p.p_flags & PF_R) != 0 && a >= lo && a - lo < p.p_memsz)
                return {reinterpret_cast<const unsigned char *>(a),
                        static_cast<std::size_t>(p.p_memsz - (a - lo))};
        }
        return {};
    }

    // What the entry of this value points to: the value itself where it is
    // an address in the object, else the load address plus the value.
    byte_span pointed(ElfW(Addr) value) const noexcept
    {
        const byte_span as_address = from(value);
        if (as_address.data != nullptr)
            return as_address;
        return from(info_.dlpi_addr + value);
    }

    static byte_span prefix(byte_span s, std::uint64_t n) noexcept
    {
        return {s.data, n < s.size ? static_cast<std::size_t>(n) : s.size};
    }

    const ElfW(Dyn) *dynamic_segment(std::size_t &count) const noexcept
    {
        for (ElfW(Half) k = 0; k < info_.dlpi_phnum; ++k) {
            const ElfW(Phdr) &p = info_.dlpi_phdr[k];
            if (p.p_type != PT_DYNAMIC)
                continue;
            const byte_span s = from(info_.dlpi_addr + p.p_vaddr);
            count = (p.p_memsz < s.size ? p.p_memsz : s.size) / sizeof(ElfW(Dyn));
            return reinterpret_cast<const ElfW(Dyn) *>(s.data);
        }
        return nullptr;
    }

    void open() noexcept
    {
        std::size_t count = 0;
        const ElfW(Dyn) *dyn = dynamic_segment(count);
        tables_.error = table_error::no_table;
        if (dyn == nullptr)
            return;
        byte_span symtab, strtab, hash, gnu_hash, versym, verdef, verneed;
        std::uint64_t strsz = 0;
#if defined(__mips__)
        std::uint64_t symtabno = 0;
        bool has_symtabno = false;
#endif
        for (std::size_t k = 0; k < count && dyn[k].d_tag != DT_NULL; ++k) {
            const ElfW(Dyn) &d = dyn[k];
            switch (d.d_tag) {
            case DT_SYMTAB: symtab = pointed(d.d_un.d_ptr); break;
            case DT_STRTAB: strtab = pointed(d.d_un.d_ptr); break;
            case DT_STRSZ: strsz = d.d_un.d_val; break;
            case DT_HASH: hash = pointed(d.d_un.d_ptr); break;
            case DT_VERSYM: versym = pointed(d.d_un.d_ptr); break;
            case DT_VERDEF: verdef = pointed(d.d_un.d_ptr); break;
            case DT_VERNEED: verneed = pointed(d.d_un.d_ptr); break;
#if defined(__mips__)
            // The loader reads a MIPS xhash table in place of a GNU one,
            // which it ignores.
            case dt_mips_xhash: gnu_hash = pointed(d.d_un.d_ptr); break;
            case dt_mips_symtabno: symtabno = d.d_un.d_val; has_symtabno = true; break;
#else
            case DT_GNU_HASH: gnu_hash = pointed(d.d_un.d_ptr); break;
#endif
            default: break;
            }
        }
        if (symtab.data == nullptr || strtab.data == nullptr)
            return;
        const byte_order order = native_order();
        tables_.error = table_error::none;
        if (gnu_hash.data != nullptr) {
#if defined(__mips__)
            const gnu_view::opened g =
                has_symtabno ? gnu_view::open_mips_xhash(gnu_hash, is64, order, symtabno)
                             : gnu_view::opened{gnu_view{}, table_error::counts_too_large};
#else
            const gnu_view::opened g = gnu_view::open_gnu(gnu_hash, is64, order);
#endif
            tables_.gnu = g.view;
            tables_.error = g.error;
        } else if (hash.data != nullptr) {
            const unsigned w = sysv_word_size(machine(), is64);
            const sysv_view::opened s = sysv_view::open(hash, w, order);
            tables_.sysv = s.view;
            tables_.error = s.error;
        } else {
            tables_.error = table_error::no_table;
        }
        if (tables_.error != table_error::none)
            return;
        const count_result n = symbol_count(tables_.sysv, tables_.gnu);
        if (n.error != table_error::none) {
            tables_.error = n.error;
            return;
        }
        strtab = prefix(strtab, strsz);
        tables_.symbols = symbol_view(symtab, n.count, strtab, is64, order);
        tables_.versions = version_view(versym, verdef, verneed, strtab, order, is64);
        tables_.machine = machine();
    }

    static constexpr unsigned machine() noexcept
    {
#if defined(__mips__)
        return 8; // EM_MIPS
#elif defined(__s390x__)
        return 22; // EM_S390
#elif defined(__alpha__)
        return 41; // EM_ALPHA
#else
        return 0; // one whose rules are the common ones
#endif
    }

    dl_phdr_info info_;
    dynamic_tables tables_;
};

} // namespace elfhash

#endif // ELFHASH_LOADED_OBJECT_HPP
