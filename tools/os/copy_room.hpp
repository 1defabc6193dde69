// SPDX-License-Identifier: MIT
// Whether a file's file system has room for a copy of it: what a dry run of
// --fix can tell of a full disk without writing the copy.  The copy takes
// the blocks the file takes; the room is what the file system gives as
// available to users (df's "Avail").  A file system that shares a copied
// file's blocks with the file (btrfs, XFS with reflinks) needs less, and a
// quota may allow less: neither shows in the file system's counts.
#ifndef ELFHASH_TOOLS_OS_COPY_ROOM_HPP
#define ELFHASH_TOOLS_OS_COPY_ROOM_HPP

#include <sys/stat.h>

namespace elfhash::cli {

// Throws replace_error if the file system of the file open as fd, whose
// status is st, has less room than a copy of the file takes.  A file
// system that does not say how much room it has passes.
void require_room_for_copy(int fd, const struct stat &st);

} // namespace elfhash::cli

#endif
