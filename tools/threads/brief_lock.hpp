// SPDX-License-Identifier: MIT
// A lock held only for a moment at a time, that several workers take for
// each file (the file queue, the ordered output): a thread that finds it
// taken tries again a few times, pausing between tries, before it sleeps.
// Its holder is about to let it go, and a sleep and the wake that ends it
// cost far more than that wait, more again in a virtual machine, where
// waking a sleeping processor interrupts it from outside.  glibc's adaptive
// mutex spins too before it sleeps, but std::mutex is its plain kind, which
// sleeps at once.
#ifndef ELFHASH_TOOLS_THREADS_BRIEF_LOCK_HPP
#define ELFHASH_TOOLS_THREADS_BRIEF_LOCK_HPP

#include <mutex>

namespace elfhash::cli {

inline void pause_briefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_ARCH) && __ARM_ARCH >= 7)
    __asm__ __volatile__("yield"); // cores before ARMv7 may lack it, and only retry
#endif
}

inline std::unique_lock<std::mutex> lock_briefly(std::mutex &m)
{
    for (int tries = 0; tries < 64; ++tries) {
        if (m.try_lock())
            return std::unique_lock<std::mutex>(m, std::adopt_lock);
        pause_briefly();
    }
    return std::unique_lock<std::mutex>(m);
}

} // namespace elfhash::cli

#endif
