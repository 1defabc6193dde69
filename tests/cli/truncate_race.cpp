// SPDX-License-Identifier: MIT
// Changes a file under `elfhash --check` while it reads it:
//   truncate_race RUNS ELFHASH FILE WORK_DIR
// Each run writes a fresh copy of FILE, starts the check on it, waits until
// the command has mapped it, and after a delay that varies from run to run
// truncates the copy to nothing (even runs) or grows it by a page (odd
// runs).  Every run must end as the check of the unchanged copy does
// (exit 0, the same output: it finished first), or with exit 2 and the one
// message "elfhash: COPY: changed while it was being read" after a part of
// that output; never in a bus error, another message or a verdict.
// Prints how many runs ended each way.
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void die(const std::string &why)
{
    std::fprintf(stderr, "truncate_race: %s\n", why.c_str());
    std::exit(2);
}

void write_file(const std::string &path, const std::string &bytes, int flags)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0)
        die("cannot write " + path);
}

struct outcome {
    int status; // the wait status
    std::string out, err;
};

class race {
public:
    race(std::string elfhash, std::string copy, std::string work)
        : elfhash_(std::move(elfhash)), copy_(std::move(copy)), out_(work + "/race.out"),
          err_(work + "/race.err")
    {
        char real[PATH_MAX];
        if (!realpath(copy_.c_str(), real))
            die("cannot resolve " + copy_);
        real_copy_ = real;
    }

    pid_t start() const
    {
        pid_t pid = fork();
        if (pid < 0)
            die("cannot fork");
        if (pid == 0) {
            int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            execl(elfhash_.c_str(), elfhash_.c_str(), "--check", copy_.c_str(), (char *)nullptr);
            _exit(127);
        }
        return pid;
    }

    // Whether the command has the copy mapped; false once it has exited.
    bool wait_until_mapped(pid_t pid) const
    {
        const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
        for (;;) {
            std::string m = slurp(maps);
            if (m.find(real_copy_) != std::string::npos)
                return true;
            siginfo_t info = {};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return false;
        }
    }

    outcome finish(pid_t pid) const
    {
        int status;
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                die("cannot wait");
        return {status, slurp(out_), slurp(err_)};
    }

private:
    std::string elfhash_, copy_, real_copy_, out_, err_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        die("usage: truncate_race RUNS ELFHASH FILE WORK_DIR");
    const int runs = std::atoi(argv[1]);
    const std::string work = argv[4], copy = work + "/race.so";
    if (mkdir(work.c_str(), 0755) != 0 && errno != EEXIST)
        die("cannot make " + work);
    const std::string original = slurp(argv[3]);
    if (original.empty())
        die(std::string("cannot read ") + argv[3]);
    write_file(copy, original, O_TRUNC);
    race r(argv[2], copy, work);

    outcome whole = r.finish(r.start());
    if (whole.status != 0 || whole.out.empty())
        die("the unchanged copy does not check sound:\n" + whole.err);
    const std::string changed = "elfhash: " + copy + ": changed while it was being read\n";

    int finished = 0, changed_runs = 0, failed = 0;
    for (int run = 0; run < runs; ++run) {
        write_file(copy, original, O_TRUNC);
        pid_t pid = r.start();
        const bool mapped = r.wait_until_mapped(pid);
        if (mapped) {
            // 0 to 3 ms, so that the truncation falls in each stage of the
            // check of a library of a few MB: its reading, walks and report.
            std::this_thread::sleep_for(std::chrono::microseconds(run % 31 * 100));
            if (run % 2 == 0) {
                if (truncate(copy.c_str(), 0) != 0)
                    die("cannot truncate " + copy);
            } else {
                write_file(copy, std::string(4096, '\0'), O_APPEND);
            }
        }
        outcome o = r.finish(pid);
        const bool exited = WIFEXITED(o.status);
        const int code = exited ? WEXITSTATUS(o.status) : -1;
        if (exited && code == 0 && o.out == whole.out && o.err.empty()) {
            ++finished;
        } else if (exited && code == 2 && o.err == changed &&
                   whole.out.compare(0, o.out.size(), o.out) == 0) {
            ++changed_runs;
        } else {
            ++failed;
            std::ostringstream why;
            if (exited)
                why << "exit status " << code;
            else
                why << "killed by signal " << WTERMSIG(o.status);
            std::printf("FAIL: run %d (%s): %s\n--- stdout\n%s--- stderr\n%s", run,
                        run % 2 == 0 ? "truncated" : "grown", why.str().c_str(), o.out.c_str(),
                        o.err.c_str());
        }
    }
    std::printf("%d runs: %d finished first, %d changed, %d failed\n", runs, finished, changed_runs,
                failed);
    return failed == 0 ? 0 : 1;
}
