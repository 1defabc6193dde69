// SPDX-License-Identifier: MIT
#include "mapping_watch.hpp"

#include "input_error.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/mman.h>
#include <string>
#include <unistd.h>

namespace elfhash::cli {

namespace {

// The handler reads the watched mappings from any thread, at any moment:
// a fixed table of lock-free atomics, which it can read without a lock.
struct watched {
    std::atomic<bool> claimed{false};
    std::atomic<std::uintptr_t> start{0}; // 0 while the slot is not in use
    std::atomic<std::size_t> size{0};
    std::atomic<bool> faulted{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

constexpr std::size_t most_watched = 256;
watched watches[most_watched];
std::uintptr_t page_size;

void on_bus_error(int, siginfo_t *info, void *)
{
    const int saved_errno = errno;
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (watched &w : watches) {
        std::uintptr_t start = w.start.load(std::memory_order_acquire);
        if (start == 0 || at - start >= w.size.load(std::memory_order_relaxed))
            continue;
        void *page = reinterpret_cast<void *>(at & ~(page_size - 1));
        if (::mmap(page, page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED)
            break;
        w.faulted.store(true, std::memory_order_relaxed);
        errno = saved_errno;
        return;
    }
    // Not a read of a watched mapping (or no page to give it): SIGBUS does
    // what it would have done without us, once this handler returns.
    std::signal(SIGBUS, SIG_DFL);
    std::raise(SIGBUS);
}

void install_handler()
{
    page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

} // namespace

mapping_watch::mapping_watch(const void *start, std::size_t size)
{
    static const bool installed = (install_handler(), true);
    (void)installed;
    for (slot_ = 0; slot_ < most_watched; ++slot_) {
        if (!watches[slot_].claimed.exchange(true, std::memory_order_acquire))
            break;
    }
    if (slot_ == most_watched)
        throw input_error("more than " + std::to_string(most_watched) + " files mapped at once");
    watched &w = watches[slot_];
    w.faulted.store(false, std::memory_order_relaxed);
    w.size.store(size, std::memory_order_relaxed);
    w.start.store(reinterpret_cast<std::uintptr_t>(start), std::memory_order_release);
}

mapping_watch::~mapping_watch()
{
    watched &w = watches[slot_];
    w.start.store(0, std::memory_order_release);
    w.claimed.store(false, std::memory_order_release);
}

bool mapping_watch::faulted() const
{
    return watches[slot_].faulted.load(std::memory_order_relaxed);
}

} // namespace elfhash::cli

#if defined(__SANITIZE_THREAD__) // gcc's word for it
#define ELFHASH_THREAD_SANITIZER 1
#elif defined(__has_feature) // clang's
#if __has_feature(thread_sanitizer)
#define ELFHASH_THREAD_SANITIZER 1
#endif
#endif
#ifdef ELFHASH_THREAD_SANITIZER
// A TSan build, which reads what not to report from here.  The handler maps
// a page of zeros where the file's truncation took one away, while other
// threads may be reading that page: TSan takes the mmap for a write of it.
// Those readers see the file's bytes or zeros, and the file is reported as
// changed either way.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:on_bus_error\n";
}
#endif
