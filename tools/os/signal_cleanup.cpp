// SPDX-License-Identifier: MIT
#include "signal_cleanup.hpp"

#include "file_replacement.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace elfhash::cli {

namespace {

struct slot {
    std::atomic<bool> claimed{false};
    std::atomic<bool> held{false}; // name, dir and the inodes are set
    std::atomic<int> dir{-1};
    std::atomic<std::uint64_t> dev{0}, first{0}, second{0};
    char name[256] = {};
    std::atomic<bool> busy{false}; // a signal_hold lives
    std::atomic<long> owner{0};    // its thread
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<long>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

// A name per file replaced at once: a worker's, and room to spare.
constexpr std::size_t most_names = 64;
slot slots[most_names];
std::atomic<bool> run_ending{false};

long thread_id()
{
    return static_cast<long>(::syscall(SYS_gettid));
}

// The signals whose default ends the process, but those of faults (a
// fault in this program is a bug: it ends as it would have) and SIGKILL.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGABRT})
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        sigaddset(&set, s);
    return set;
}

void remove_names()
{
    const long self = thread_id();
    for (slot &s : slots) {
        // A hold on another thread ends in microseconds; a hold on this one
        // cannot end while its thread is here.
        for (int waited = 0; waited < 5000 && s.busy.load() && s.owner.load() != self; ++waited) {
            timespec millisecond = {0, 1000000};
            ::nanosleep(&millisecond, nullptr);
        }
        if (!s.held.load())
            continue;
        struct stat st;
        const int dir = s.dir.load();
        if (::fstatat(dir, s.name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            static_cast<std::uint64_t>(st.st_dev) != s.dev.load())
            continue;
        const auto ino = static_cast<std::uint64_t>(st.st_ino);
        if (ino == s.first.load() || (ino != 0 && ino == s.second.load()))
            ::unlinkat(dir, s.name, 0);
    }
}

void on_ending_signal(int signal)
{
    const int saved_errno = errno;
    run_ending.store(true);
    remove_names();
    // Ends the process as the signal would have: it is blocked while this
    // handler runs, and delivered once it returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    errno = saved_errno;
}

void install_handlers()
{
    const sigset_t set = ending_signals();
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    action.sa_mask = set;
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction was;
        if (sigismember(&set, s) != 1 || ::sigaction(s, nullptr, &was) != 0)
            continue;
        if (!(was.sa_flags & SA_SIGINFO) && was.sa_handler == SIG_DFL)
            ::sigaction(s, &action, nullptr);
    }
}

} // namespace

cleanup_name::cleanup_name()
{
    static const bool installed = (install_handlers(), true);
    (void)installed;
    for (slot_ = 0; slot_ < most_names; ++slot_)
        if (!slots[slot_].claimed.exchange(true))
            return;
    throw replace_error("more than " + std::to_string(most_names) + " files replaced at once");
}

cleanup_name::~cleanup_name()
{
    release();
    slots[slot_].claimed.store(false);
}

void cleanup_name::hold(int dir, const char *name, dev_t dev, ino_t first, ino_t second)
{
    slot &s = slots[slot_];
    s.held.store(false);
    std::strncpy(s.name, name, sizeof s.name - 1);
    s.dir.store(dir);
    s.dev.store(static_cast<std::uint64_t>(dev));
    s.first.store(static_cast<std::uint64_t>(first));
    s.second.store(static_cast<std::uint64_t>(second));
    s.held.store(true);
}

void cleanup_name::release()
{
    slots[slot_].held.store(false);
}

signal_hold::signal_hold(const cleanup_name &name) : slot_(name.slot_)
{
    const sigset_t set = ending_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    slot &s = slots[slot_];
    s.owner.store(thread_id());
    // Then the handler, which sets ending before it looks at busy, either
    // waits for this hold or has been seen by ending().
    s.busy.store(true);
}

signal_hold::~signal_hold()
{
    slots[slot_].busy.store(false);
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

bool signal_hold::ending() const
{
    return run_ending.load();
}

} // namespace elfhash::cli
