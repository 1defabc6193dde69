// SPDX-License-Identifier: MIT
#include "needed_search.hpp"

#include "dynamic_segment.hpp"
#include "elf_error.hpp"
#include "input_error.hpp"
#include "input_file.hpp"
#include "labels.hpp"
#include "symbol_versions.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace elfhash::cli {

namespace {

// The zero-terminated string at offset of the dynamic string table, if it
// is there.
std::optional<std::string> dynamic_string(const elf_file &file, const dynamic_segment &d,
                                          std::uint64_t offset)
{
    if (!d.has(dt::strtab) || !d.has(dt::strsz) || offset >= d.value(dt::strsz))
        return std::nullopt;
    const extent strings = d.map(dt::strtab, d.value(dt::strsz));
    const char *s = reinterpret_cast<const char *>(file.contents(strings)) + offset;
    const void *end = std::memchr(s, 0, static_cast<std::size_t>(strings.size - offset));
    if (!end)
        return std::nullopt;
    return std::string(s, static_cast<const char *>(end));
}

// The directory of the file, as the loader's $ORIGIN gives it: of its
// path with the links resolved.
std::string origin_of(const std::string &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    std::string p = real ? std::string(real.get()) : path;
    const std::size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// The file at path as the loader would take it: nothing when it is not
// there or not an ELF file of the object's class, byte order and machine,
// which the loader passes over.
std::optional<needed_definitions> read_candidate(const std::string &path, const search_origin &o)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    needed_definitions d;
    d.path = path;
    try {
        input_file in(path);
        in.load();
        std::optional<elf_file> file;
        try {
            file.emplace(in.data(), in.size());
        } catch (const elf_error &) {
            return std::nullopt;
        }
        if (file->is64() != o.is64 || file->big_endian() != o.big_endian ||
            file->machine() != o.machine)
            return std::nullopt;
        dynamic_segment dynamic(*file);
        if (dynamic.has(dt::verdef)) {
            version_tables t;
            if (!dynamic.has(dt::strtab) || !dynamic.has(dt::strsz))
                throw elf_error("its dynamic segment gives DT_VERDEF without DT_STRTAB or "
                                "DT_STRSZ");
            t.verdef = dynamic.map_rest(dt::verdef);
            // The loader reads the chain whole, whether DT_VERDEFNUM is given
            // or not.
            if (dynamic.has(dt::verdefnum))
                t.verdef_count = dynamic.value(dt::verdefnum);
            else
                t.verdef_count.reset();
            t.strings = dynamic.map(dt::strtab, dynamic.value(dt::strsz));
            const version_definitions defs(*file, t);
            for (const version_record &r : defs.records())
                d.versions.push_back({std::string(r.name), r.hash});
        }
        in.require_unchanged();
        d.what = needed_definitions::state::found;
    } catch (const elf_error &e) {
        d.what = needed_definitions::state::unreadable;
        d.problem = message_text(e.parts());
        d.versions.clear();
    } catch (const input_error &e) {
        d.what = needed_definitions::state::unreadable;
        d.problem = e.what();
        d.versions.clear();
    }
    return d;
}

} // namespace

needed_search::needed_search(const std::string &path, const elf_file &file)
{
    origin_.directory = origin_of(path);
    origin_.machine = file.machine();
    origin_.is64 = file.is64();
    origin_.big_endian = file.big_endian();
    try {
        const dynamic_segment d(file);
        if (d.rpath())
            origin_.rpath = dynamic_string(file, d, *d.rpath());
        if (d.runpath())
            origin_.runpath = dynamic_string(file, d, *d.runpath());
    } catch (const elf_error &) {
        // Without its dynamic segment the object says nothing of its search.
    }
}

const needed_definitions &needed_search::of(std::string_view vn_file) const
{
    auto at = known_.find(vn_file);
    if (at != known_.end())
        return at->second;
    needed_definitions found;
    const library_search search = search_for(vn_file, origin_);
    if (search.relative_path)
        found.what = needed_definitions::state::relative_path;
    for (const std::string &candidate : search.paths) {
        if (std::optional<needed_definitions> d = read_candidate(candidate, origin_)) {
            found = std::move(*d);
            break;
        }
    }
    return known_.emplace(std::string(vn_file), std::move(found)).first->second;
}

} // namespace elfhash::cli
