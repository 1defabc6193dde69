// SPDX-License-Identifier: MIT
// Reads of a mapped file that another process truncates meanwhile.  The
// kernel answers a read of a page past the file's new end with SIGBUS, on
// whichever thread made it.  Over a watched mapping the handler maps a page
// of zeros onto the faulting one, so that the read completes, and marks the
// mapping: its reader learns, before it reports anything, that what it read
// is not the file.  A SIGBUS anywhere else keeps its default action.
#ifndef ELFHASH_TOOLS_OS_MAPPING_WATCH_HPP
#define ELFHASH_TOOLS_OS_MAPPING_WATCH_HPP

#include <cstddef>

namespace elfhash::cli {

class mapping_watch {
public:
    // Watches the mapping [start, start + size), and installs the handler
    // on first use.  Throws input_error if too many mappings are watched at
    // once.
    mapping_watch(const void *start, std::size_t size);
    // Stops watching; the mapping may be unmapped afterwards.
    ~mapping_watch();
    mapping_watch(const mapping_watch &) = delete;
    mapping_watch &operator=(const mapping_watch &) = delete;

    // Whether a read of the mapping faulted and was given zeros.
    bool faulted() const;

private:
    std::size_t slot_;
};

} // namespace elfhash::cli

#endif
