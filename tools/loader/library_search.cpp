// SPDX-License-Identifier: MIT
#include "library_search.hpp"

#include "layout.hpp"

#include <cctype>

namespace elfhash::cli {

namespace {

// The multiarch directory name Debian gives the machine's libraries, or
// none for a machine not listed.
std::string_view multiarch(const search_origin &o)
{
    constexpr std::uint32_t em_386 = 3, em_arm = 40, em_ppc = 20, em_ppc64 = 21, em_x86_64 = 62,
                            em_aarch64 = 183, em_riscv = 243;
    switch (o.machine) {
    // A 32-bit file for this machine is of the x32 ABI, which has libraries and a directory of its
    // own.
    case em_x86_64: return o.is64 ? "x86_64-linux-gnu" : "x86_64-linux-gnux32";
    case em_386: return "i386-linux-gnu";
    case em_aarch64: return "aarch64-linux-gnu";
    case em_arm: return "arm-linux-gnueabihf";
    case em_ppc: return "powerpc-linux-gnu";
    case em_ppc64: return o.big_endian ? "powerpc64-linux-gnu" : "powerpc64le-linux-gnu";
    case em_s390: return "s390x-linux-gnu";
    case em_riscv: return "riscv64-linux-gnu";
    case em_alpha:
    case em_alpha_linux: return "alpha-linux-gnu";
    case em_mips:
        if (o.is64)
            return o.big_endian ? "mips64-linux-gnuabi64" : "mips64el-linux-gnuabi64";
        return o.big_endian ? "mips-linux-gnu" : "mipsel-linux-gnu";
    }
    // The empty name makes search_for leave out both multiarch directories.
    return {};
}

// The directories of a DT_RPATH or DT_RUNPATH, $ORIGIN replaced.  An empty
// entry is the working directory to the loader: passed over, as one with
// a token whose value only the loader knows.
void add_list(std::string_view list, const search_origin &o, std::vector<std::string> &dirs)
{
    // One entry a pass. The last has no colon after it, so substr takes all that is left; "a:"
    // still gives a second, empty entry, which is dropped.
    while (true) {
        const std::size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        std::string dir;
        // Once this turns false the whole entry is given up, with whatever dir holds by then.
        bool known = !entry.empty();
        for (std::size_t k = 0; known && k < entry.size();) {
            if (entry[k] != '$') {
                dir += entry[k++];
                continue;
            }
            std::string_view rest = entry.substr(k + 1);
            std::size_t used = 0;
            // compare cuts its range to what rest holds, so a "$" that ends the entry matches
            // neither form and does not throw.
            if (rest.compare(0, 6, "ORIGIN") == 0)
                used = 6;
            else if (rest.compare(0, 8, "{ORIGIN}") == 0)
                used = 8;
            // "$ORIGINAL" is no token of ORIGIN's.
            if (used == 6 && rest.size() > 6 &&
                (std::isalnum(static_cast<unsigned char>(rest[6])) || rest[6] == '_'))
                used = 0;
            if (used == 0) {
                known = false;
                break;
            }
            dir += o.directory;
            // The 1 is for the "$". With the directory "/opt/app", "$ORIGIN/../lib" moves k from 0
            // to 7 and ends as "/opt/app/../lib".
            k += 1 + used;
        }
        if (known)
            dirs.push_back(dir);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
}

} // namespace

library_search search_for(std::string_view name, const search_origin &o)
{
    library_search s;
    // A name with a slash is a path and is not searched for: an absolute one is the sole
    // candidate, a relative one gives none, just the flag.
    if (name.find('/') != std::string_view::npos) {
        if (name[0] == '/')
            s.paths.emplace_back(name);
        else
            s.relative_path = true;
        return s;
    }
    std::vector<std::string> dirs;
    // DT_RPATH counts only where there is no DT_RUNPATH, as in glibc's loader.
    if (o.rpath && !o.runpath)
        add_list(*o.rpath, o, dirs);
    if (o.runpath)
        add_list(*o.runpath, o, dirs);
    // The file's own directories stay ahead of the system's, and the paths keep this order. A
    // directory named twice is listed twice.
    if (std::string_view triple = multiarch(o); !triple.empty()) {
        dirs.push_back("/lib/" + std::string(triple));
        dirs.push_back("/usr/lib/" + std::string(triple));
    }
    if (o.is64) {
        dirs.emplace_back("/lib64");
        dirs.emplace_back("/usr/lib64");
    }
    dirs.emplace_back("/lib");
    dirs.emplace_back("/usr/lib");
    // Emptiness is tested first, as back() needs a character. "/opt/lib" and "/opt/lib/" both give
    // "/opt/lib/libm.so"; an empty directory gives "/libm.so".
    for (const std::string &d : dirs)
        s.paths.push_back(d + (d.empty() || d.back() != '/' ? "/" : "") + std::string(name));
    return s;
}

} // namespace elfhash::cli
