// SPDX-License-Identifier: MIT
// Where the GNU C library's loader looks for a file that a shared object
// names (a DT_NEEDED entry, and so the vn_file of a need), as far as the
// object itself and the system's default directories say:
//   - a name with a '/' is a path, opened as it is: an absolute one is the
//     file; a relative one is found from the working directory of the
//     program that loads the object, which only that program knows;
//   - otherwise the object's DT_RPATH (only when it has no DT_RUNPATH), then
//     its DT_RUNPATH, each a list of directories split at ':', "$ORIGIN" or
//     "${ORIGIN}" standing for the object's own directory; a directory
//     with another dynamic string token ($LIB, $PLATFORM), whose value is
//     the loader's, is passed over;
//   - then the default directories: the multiarch ones of the object's
//     machine, /lib64 and /usr/lib64 for a 64-bit one, /lib and /usr/lib.
// What the program that loads the object adds is not known here and not
// searched: its LD_LIBRARY_PATH, its executable's DT_RPATH, the objects
// loaded before, and /etc/ld.so.cache, whose directories beyond the
// default ones come from /etc/ld.so.conf.  The loader takes the first
// file found that is an ELF file of the object's class, byte order and
// machine; the search here gives the places in order, and its caller
// looks at each.
#ifndef ELFHASH_TOOLS_LOADER_LIBRARY_SEARCH_HPP
#define ELFHASH_TOOLS_LOADER_LIBRARY_SEARCH_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elfhash::cli {

// What the object says of its own search, besides the name.
struct search_origin {
    std::string directory;          // the object's own, for $ORIGIN
    std::optional<std::string> rpath, runpath;
    std::uint32_t machine = 0;      // e_machine
    bool is64 = false;
    bool big_endian = false;
};

struct library_search {
    // The name is a relative path: only the loading program's working
    // directory says what it names.
    bool relative_path = false;
    std::vector<std::string> paths; // the places looked at, in order
};

library_search search_for(std::string_view name, const search_origin &origin);

} // namespace elfhash::cli

#endif
