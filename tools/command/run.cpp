// SPDX-License-Identifier: MIT
#include "run.hpp"

#include "exit_status.hpp"
#include "file_job.hpp"
#include "file_list.hpp"
#include "ordered_output.hpp"
#include "printer.hpp"
#include "standard_output.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace elfhash::cli {

namespace {

class standard_streams final : public sink {
public:
    void out(std::string_view text) override { print(text); }
    // Standard output goes first, so that a terminal shows both in order.
    void err(std::string_view text) override
    {
        flush_output();
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    void flush() override { flush_output(); }
};

// Something of the run, printed in its turn: before the files, or after.
template <class Print>
void in_turn(ordered_output &output, const options &o, Print print)
{
    ordered_output::place &out = output.open(1);
    print(*make_printer(o.format, o.stats, out));
    output.close(out);
}

} // namespace

int run_files(const options &o)
{
    // Each worker checks one file at a time, and maps only that one; the
    // window bounds the files whose reports wait for their turn.  A small
    // file's check is mostly the kernel mapping and unmapping it, which
    // the threads of a process take turns at: past a few workers, more
    // only wait on each other.  A big table gets threads of its own from
    // check_symbols.
    const std::size_t workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::size_t window = 4 * workers;

    run_totals totals;
    totals.lookup = o.mode == options::lookup;
    totals.fix = o.mode == options::fix;
    totals.dry_run = o.dry_run;
    std::mutex totals_mutex;
    standard_streams streams;
    ordered_output output(streams);
    in_turn(output, o, [](printer &p) { p.start(); });
    {
        worker_pool pool(workers);
        file_list files(o.operands, o.recursive, o.excludes);
        listed_file f;
        try {
            while (files.next(f)) {
                ordered_output::place &out = output.open(window);
                pool.submit([&, f, place = &out] {
                    try {
                        run_totals t = examine_file(f, o, *place);
                        {
                            std::lock_guard<std::mutex> lock(totals_mutex);
                            totals += t;
                        }
                        output.close(*place);
                    } catch (...) {
                        output.fail(std::current_exception());
                    }
                });
            }
        } catch (...) {
            output.fail(std::current_exception());
        }
    } // the pool ends once its jobs are done
    output.close_all();

    // A walk, or a run of several files, ends with a summary, quiet or not,
    // so that a CI job sees how many files were checked, none included;
    // JSON always does, so that a consumer can tell a run cut short.
    const std::size_t listed = totals.files + totals.skipped + totals.debug_files;
    if (o.format == output_format::json || o.recursive || listed > 1)
        in_turn(output, o, [&](printer &p) { p.summary(totals); });
    return totals.status;
}

} // namespace elfhash::cli
