// SPDX-License-Identifier: MIT
#include "run.hpp"

#include "exit_status.hpp"
#include "file_job.hpp"
#include "file_list.hpp"
#include "file_queue.hpp"
#include "input_file.hpp"
#include "ordered_output.hpp"
#include "printer.hpp"
#include "processors.hpp"
#include "standard_output.hpp"
#include "standard_streams.hpp"
#include "worker_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace elfhash::cli {

namespace {

// Standard error alone, for what is said once standard output has failed.
class standard_error final : public sink {
public:
    void out(std::string_view text) override { err(text); }
    void err(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stderr); }
};

// Names each file replaced whose report the failure of the output lost:
// the file is fixed, not as it was.
void say_unreported(const std::vector<std::string> &files, const std::exception &failure)
{
    standard_error to;
    std::unique_ptr<printer> p = make_text_printer(false, to);
    for (const std::string &f : files)
        p->error(f, {file_error::kind::unwritable,
                     {{std::string("fixed, but its report could not be written: ") + failure.what(),
                       std::nullopt}}});
}

// Something of the run, printed in its turn: before the files, or after.
template <class Print>
void in_turn(ordered_output &output, const options &o, Print print)
{
    ordered_output::place &out = output.open(1);
    print(*make_printer(o.format, o.stats, out));
    output.close(out);
}

} // namespace

exit_status run_files(const options &o)
{
    // Each worker checks one file at a time, and maps only that one; the
    // window bounds the files whose reports wait for their turn.  A small
    // file's check is mostly the kernel reading or mapping it, which the
    // threads of a process take turns at: past a few workers, more only
    // wait on each other.  A big table gets threads of its own from
    // sweep_symbols, the processors shared out among the files at once.
    // One file named alone is checked on this thread.  -j says how many
    // files are checked at once, whatever the processors.
    const bool alone = o.operands.size() == 1 && !o.recursive;
    const std::size_t workers = alone    ? 1
                                : o.jobs ? o.jobs
                                         : std::min<std::size_t>(usable_processors(), most_workers);
    // Big files hold the order up while the small ones after them are done:
    // a wide window keeps the workers busy meanwhile, each report kept in
    // bounded memory (ordered_output).  However many workers -j asks for,
    // the window is no wider than that of the most the run would choose,
    // so that the reports kept in memory stay as bounded; each worker still
    // has a place.
    const std::size_t window =
        std::max<std::size_t>(workers, 64 * std::min<std::size_t>(workers, most_workers));
    const thread_share threads = share_processors(workers);

    run_totals totals;
    totals.lookup = o.mode == options::lookup;
    totals.fix = o.mode == options::fix;
    totals.dry_run = o.dry_run;
    std::mutex totals_mutex;
    standard_streams streams(o.mode == options::fix && !o.dry_run);
    ordered_output output(streams);
    const run_mode mode = o.mode == options::dump     ? run_mode::dump
                          : o.mode == options::lookup ? run_mode::lookup
                          : o.mode == options::fix    ? run_mode::fix
                                                      : run_mode::check;
    in_turn(output, o, [mode](printer &p) { p.start(mode); });
    file_list files(o.operands, o.recursive, o.excludes);
    file_queue queue(files);
    // Each worker takes the next file and its place in the order at once.
    run_workers(workers, [&] {
        struct spare_freed {
            ~spare_freed() { free_spare_copy(); }
        } freed;
        for (;;) {
            listed_file f;
            ordered_output::place *place = nullptr;
            try {
                if (!queue.next(f, [&] { place = &output.open(window); }))
                    return;
            } catch (...) {
                output.fail(std::current_exception());
                return;
            }
            try {
                run_totals t = examine_file(f, o, threads, *place, &files.met(),
                                            [&] { output.replaced(*place, f.path); });
                {
                    std::lock_guard<std::mutex> lock(totals_mutex);
                    totals += t;
                }
                output.close(*place);
            } catch (...) {
                output.fail(std::current_exception());
            }
        }
    });
    try {
        output.close_all();
    } catch (const std::exception &e) {
        const std::vector<std::string> lost = output.unreported();
        if (lost.empty())
            throw;
        say_unreported(lost, e);
        return exit_status::fixed_then_failed;
    }

    // A walk, or a run of several files, ends with a summary, quiet or not,
    // so that a CI job sees how many files were checked, none included;
    // JSON always does, so that a consumer can tell a run cut short.
    const std::size_t listed = totals.files + totals.skipped + totals.debug_files +
                                totals.archives + totals.core_files;
    if (o.format == output_format::json || o.recursive || listed > 1)
        in_turn(output, o, [&](printer &p) { p.summary(totals); });
    return totals.status;
}

} // namespace elfhash::cli
