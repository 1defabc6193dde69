// SPDX-License-Identifier: MIT
// A file replaced by its bytes patched, as strip, objcopy and sed -i
// replace files, so that its name gives the old file or the new one, whole,
// whatever happens: a write error, a full disk, a signal, a crash, power
// loss.  The bytes go to a temporary file created beside it (in the same
// directory, so that a rename can put it in place), with the file's holes
// and inode flags, which is given the file's owner and group, every
// extended attribute (security.capability above all: a program that loses
// it still starts, and fails later) and its mode, and is flushed to disk;
// then, once the caller has checked the new file's bytes, and if the file
// is still the one read and holds what was read, the two are exchanged by
// one rename and the directory is flushed.  Any failure before that removes
// the temporary file and leaves the file; a directory that cannot be
// flushed gets the old file back (the exchange is undone).  The old file
// goes once the directory is flushed.
//
// Another program may replace or change the file meanwhile.  Two runs of
// elfhash are kept apart by an advisory lock (flock) on the file read, held
// from the last comparison to the end: the second then finds the file
// replaced.  Any other change is caught at the last moment, by the file's
// status (its change time moves with every write, chmod, chown, extended
// attribute or link, and no one can set it), and after the exchange, by
// what was swapped out: if it is not the file read, or not as it was, the
// two are swapped back, and the file is reported changed, never lost.
//
// A symbolic link is kept and its target replaced, in the target's
// directory.  A file with other hard links is refused: the rename would
// give the new bytes to this one of its names only, and rewriting the file
// in place instead is what could leave it torn by a crash.  So is a file,
// or a directory, that no rename may change (chattr +a, +i).
#ifndef ELFHASH_TOOLS_OS_FILE_REPLACEMENT_HPP
#define ELFHASH_TOOLS_OS_FILE_REPLACEMENT_HPP

#include "file_identities.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace elfhash::cli {

// A file that cannot be replaced, or a replacement that failed (and left
// the file as it was).
struct replace_error : std::runtime_error {
    // What keeps the file from being replaced, where it is the file itself.
    enum class cause : unsigned char { read_only, hard_links, locked, other };
    explicit replace_error(const std::string &what, cause c = cause::other)
        : std::runtime_error(what), why(c)
    {
    }
    cause why;
};

// A replacement that took place, after which a step failed: the name gives
// the new file (which a crash may yet undo, if its directory could not be
// flushed).
struct replaced_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws replace_error unless path names a regular file or a directory
// (which reading refuses in its own words), without opening it: a FIFO's
// open waits for a writer.
void require_regular(const std::string &path);

// New bytes at an offset, and those the file had there when it was read.
struct byte_patch {
    std::uint64_t offset;
    std::size_t size;
    const unsigned char *bytes;
    const unsigned char *original;
};

class file_replacement {
public:
    // The file that name names in the directory open as at (AT_FDCWD: a
    // path), as read through the descriptor fd, whose status was as_read
    // then.  Throws replace_error unless it can be replaced: a regular file
    // with no other hard links, that the user may write and whose mode lets
    // it be written, in a directory of which the same holds; changed_error
    // if name gives another file by now.  The new file is added to met
    // before it takes the name, and taken out again if it does not.
    file_replacement(int at, const std::string &name, int fd, const struct stat &as_read,
                     file_identities *met);
    ~file_replacement();
    file_replacement(const file_replacement &) = delete;
    file_replacement &operator=(const file_replacement &) = delete;

    // Replaces the file with bytes, the file as read, patched: the patches
    // in order of their offsets, apart.  check is given the new file's
    // bytes once they are on disk, and throws to refuse them.  Throws
    // changed_error if the file is no longer what was read, replace_error
    // if a step fails, and what check throws; the file is then as it was,
    // and no temporary file is left.  Throws replaced_error if the new file
    // has the name and the old one cannot get it back: the directory cannot
    // be flushed, or another program's file, found swapped out, cannot be
    // swapped back in.
    void replace(const unsigned char *bytes, std::size_t size,
                 const std::vector<byte_patch> &patches,
                 const std::function<void(const unsigned char *, std::size_t)> &check);

private:
    // Throws changed_error unless the name still gives the file read, and
    // it holds what was read: the bytes of the temporary file, where no
    // patch is, and the patches' originals.
    void require_unchanged(int temporary, std::size_t size,
                           const std::vector<byte_patch> &patches) const;
    // Throws changed_error unless the name gives the file read, whose
    // status is as it was read, to the nanosecond of its change time.
    void require_status() const;
    // Whether the file, swapped out, is still the one read, as it was just
    // before the exchange (its change time is the exchange's now).
    bool still_as_read(const char *swapped_out) const;
    // Gives the temporary file the file's inode flags that a user sets
    // (chattr +d, +A, +C ...), while it is empty: some apply only then.
    void keep_inode_flags(int temporary) const;
    // Gives the temporary file the file's owner, group, extended attributes
    // and mode, in that order: a change of owner clears set-user-ID bits and
    // capabilities, and a write clears them too, so they come after both.
    void keep_attributes(int temporary);

    std::string name_; // in the directory
    int directory_ = -1;
    int fd_;
    struct stat as_read_;
    file_identities *met_;
    int inode_flags_ = -1; // -1: the file system has none
    // The extended attributes given to the copy, each name and value.
    std::vector<std::pair<std::string, std::vector<char>>> attributes_;
};

} // namespace elfhash::cli

#endif
