// SPDX-License-Identifier: MIT
// The names a run gives its temporary files, removed when a signal ends it.
// A replacement names its copy for the moments around the exchange, and
// after the exchange that name holds the old file: a SIGTERM, a SIGINT, a
// closed pipe's SIGPIPE then would leave either behind.  Each signal whose
// default is to end the process, and that the run was not started ignoring
// (nohup's SIGHUP stays ignored), gets a handler that removes every name
// still held, then ends the process by the same signal, as it would have
// ended without the handler.  SIGKILL, which no handler sees, is the one
// that can leave a name.
//
// The handler runs on any thread, at any moment: it reads a fixed table of
// lock-free atomics, and calls only fstatat and unlinkat.  It removes a name
// only while it gives one of the inodes the slot was given (the copy, or
// the old file after the exchange), so that a file another program renamed
// there is never removed.  The steps that make or move a name run as a
// `signal_hold`: their thread's signals wait until they are done, and a
// handler on another thread waits for them too, so that no name is made
// after the handler has looked.
#ifndef ELFHASH_TOOLS_OS_SIGNAL_CLEANUP_HPP
#define ELFHASH_TOOLS_OS_SIGNAL_CLEANUP_HPP

#include <cstddef>
#include <csignal>
#include <sys/types.h>

namespace elfhash::cli {

class cleanup_name {
public:
    // Claims a slot, and installs the handlers on first use.  Throws
    // replace_error if too many names are held at once.
    cleanup_name();
    // Forgets the name (it is not removed).
    ~cleanup_name();
    cleanup_name(const cleanup_name &) = delete;
    cleanup_name &operator=(const cleanup_name &) = delete;

    // The name, in the directory open as dir, to remove while it gives the
    // inode first or second of device dev (0: none); name must fit in 255
    // bytes.
    void hold(int dir, const char *name, dev_t dev, ino_t first, ino_t second = 0);
    // Not to be removed any more: it is gone, or not ours.
    void release();

private:
    friend class signal_hold;
    std::size_t slot_;
};

// While one lives, its thread's ending signals wait, and a handler on
// another thread waits for it to end (a few seconds at most) before it
// looks at the names.
class signal_hold {
public:
    explicit signal_hold(const cleanup_name &name);
    ~signal_hold();
    signal_hold(const signal_hold &) = delete;
    signal_hold &operator=(const signal_hold &) = delete;

    // Whether a signal is ending the run: nothing more is to be named.
    bool ending() const;

private:
    std::size_t slot_;
    sigset_t old_;
};

} // namespace elfhash::cli

#endif
