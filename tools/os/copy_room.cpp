// SPDX-License-Identifier: MIT
#include "copy_room.hpp"

#include "file_replacement.hpp"

#include <cstdint>
#include <string>
#include <sys/statvfs.h>

namespace elfhash::cli {

// Compares the bytes allocated to the file, not its length, with the space left to unprivileged
// users.
void require_room_for_copy(int fd, const struct stat &st)
{
    struct statvfs fs;
    // A zero unit would make the room 0 and refuse any file that has blocks.
    if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0)
        return;
    // st_blocks counts 512-byte units whatever f_frsize is: 8 blocks need 4096 bytes.
    const std::uint64_t needed = static_cast<std::uint64_t>(st.st_blocks) * 512;
    const std::uint64_t room = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (room < needed)
        throw replace_error("has no room beside it for the fixed copy: the copy takes " +
                            std::to_string(needed) + " bytes, and its file system has " +
                            std::to_string(room) + " free");
}

} // namespace elfhash::cli
