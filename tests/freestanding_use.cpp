// SPDX-License-Identifier: MIT
// A use of every public engine header, compiled freestanding by
// freestanding_test.sh: the in-process lookup, a view's lookup and count,
// and both builders.
#include <elfhash/gnu_builder.hpp>
#include <elfhash/loaded_object.hpp>
#include <elfhash/lookup.hpp>
#include <elfhash/symbol_count.hpp>
#include <elfhash/sysv_builder.hpp>

const ElfW(Sym) *
    find_in(const dl_phdr_info &info, elfhash::name_ref name, elfhash::name_ref version)
{
    const elfhash::loaded_object object(info);
    return version.size() != 0 ? object.find(name, version) : object.find(name);
}

std::uint64_t count_of(const elfhash::dynamic_tables &t)
{
    return elfhash::symbol_count(t.sysv, t.gnu).count;
}

bool build(elfhash::mutable_byte_span out, const std::uint32_t *hashes, std::size_t n)
{
    const elfhash::gnu_shape shape = elfhash::gnu_shape_of(elfhash::linker::gnu_ld, n, true);
    return elfhash::gnu_build(out, shape, true, elfhash::native_order(), 1, hashes, n) ==
               elfhash::table_error::none &&
           elfhash::sysv_build(out, 4, elfhash::byte_order::big, 3, hashes, n) ==
               elfhash::table_error::none;
}
