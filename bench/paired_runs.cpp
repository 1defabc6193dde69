// SPDX-License-Identifier: MIT
// Runs two commands in turn, many times, and compares their wall time, CPU
// time (user and system, of all their threads) and peak memory (the maximum
// resident set size the kernel reports):
//   paired_runs N [--setup SHELL_COMMAND] -- COMMAND_A... -- COMMAND_B...
// Each round runs both, A first in even rounds and B first in odd ones, so
// that neither always meets a warmer cache.  With --setup, /bin/sh runs the
// command, untimed, before each run of either: to give a command that
// changes a file the file it started from.  Output goes to /dev/null.
// Prints the medians, their spread, and A/B: the ratios of the medians, of
// wall time, CPU time and memory.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct sample {
    double seconds;
    double cpu_seconds;
    long max_rss_kib;
};

double seconds_of(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

const char *setup = nullptr;

void run_setup()
{
    if (setup && std::system(setup) != 0) {
        std::fprintf(stderr, "paired_runs: the setup failed: %s\n", setup);
        std::exit(2);
    }
}

sample run(const std::vector<char *> &argv)
{
    run_setup();
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait4");
        std::exit(2);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        std::fprintf(stderr, "paired_runs: %s failed (status %d)\n", argv[0], status);
        std::exit(2);
    }
    return {double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9,
            seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime), usage.ru_maxrss};
}

template <class T>
T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct medians {
    double seconds;
    double cpu_seconds;
    double max_rss_kib;
};

medians report(const char *label, const std::vector<sample> &s)
{
    std::vector<double> t, c, m;
    for (const sample &x : s) {
        t.push_back(x.seconds);
        c.push_back(x.cpu_seconds);
        m.push_back(double(x.max_rss_kib));
    }
    medians mid{median(t), median(c), median(m)};
    std::printf("%s: wall median %.2f ms (%.2f to %.2f), CPU median %.2f ms (%.2f to %.2f), "
                "peak memory median %.0f KiB\n",
                label, mid.seconds * 1e3, *std::min_element(t.begin(), t.end()) * 1e3,
                *std::max_element(t.begin(), t.end()) * 1e3, mid.cpu_seconds * 1e3,
                *std::min_element(c.begin(), c.end()) * 1e3,
                *std::max_element(c.begin(), c.end()) * 1e3, mid.max_rss_kib);
    return mid;
}

} // namespace

int main(int argc, char **argv)
{
    const char *usage =
        "usage: paired_runs N [--setup SHELL_COMMAND] -- COMMAND_A... -- COMMAND_B...\n";
    int i = 2;
    if (argc > 3 && std::strcmp(argv[2], "--setup") == 0) {
        setup = argv[3];
        i = 4;
    }
    if (argc < i + 4 || std::strcmp(argv[i], "--") != 0) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    std::vector<char *> a, b;
    ++i;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        a.push_back(argv[i]);
    for (++i; i < argc; ++i)
        b.push_back(argv[i]);
    if (rounds < 1 || a.empty() || b.empty()) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    a.push_back(nullptr);
    b.push_back(nullptr);

    run(a); // once each to warm the page cache
    run(b);
    std::vector<sample> sa, sb;
    std::vector<double> time_ratios, cpu_ratios;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            sa.push_back(run(a));
            sb.push_back(run(b));
        } else {
            sb.push_back(run(b));
            sa.push_back(run(a));
        }
        time_ratios.push_back(sa.back().seconds / sb.back().seconds);
        cpu_ratios.push_back(sa.back().cpu_seconds / sb.back().cpu_seconds);
    }
    medians ma = report("A", sa), mb = report("B", sb);
    std::printf("A/B over %d paired runs: wall time %.2fx (median of the pairs' ratios %.2fx), "
                "CPU time %.2fx (median of the pairs' ratios %.2fx), peak memory %.2fx\n",
                rounds, ma.seconds / mb.seconds, median(time_ratios),
                ma.cpu_seconds / mb.cpu_seconds, median(cpu_ratios),
                ma.max_rss_kib / mb.max_rss_kib);
    return 0;
}
