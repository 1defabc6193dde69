// SPDX-License-Identifier: MIT
#include "file_job.hpp"

#include "ar_archive.hpp"
#include "core_file.hpp"
#include "debug_file.hpp"
#include "demangle.hpp"
#include "elf_file.hpp"
#include "file_summary.hpp"
#include "exit_status.hpp"
#include "file_replacement.hpp"
#include "fix_reports.hpp"
#include "input_error.hpp"
#include "input_file.hpp"
#include "table_reports.hpp"

#include <cstdint>
#include <fcntl.h>
#include <new>

namespace elfhash::cli {

namespace {

// Passes a file's reports on only while the file is still what was read:
// the bytes read of a file that changed meanwhile may be zeros standing in
// for its own.
class unchanged_sink final : public sink {
public:
    unchanged_sink(const input_file &in, sink &to) : in_(in), to_(to) {}
    void out(std::string_view text) override
    {
        in_.require_unchanged();
        to_.out(text);
    }
    void err(std::string_view text) override
    {
        in_.require_unchanged();
        to_.err(text);
    }

private:
    const input_file &in_;
    sink &to_;
};

// What keeps --fix from replacing a file, as the reports name it.
file_error::kind kind_of(replace_error::cause why)
{
    switch (why) {
    case replace_error::cause::read_only: return file_error::kind::read_only;
    case replace_error::cause::hard_links: return file_error::kind::hard_links;
    case replace_error::cause::locked: return file_error::kind::locked;
    case replace_error::cause::other: break;
    }
    return file_error::kind::unwritable;
}

file_error error_of(file_error::kind kind, const std::string &text)
{
    return {kind, {{text, std::nullopt}}};
}

} // namespace

run_totals examine_file(const listed_file &f, const options &o, const thread_share &threads,
                        sink &out, file_identities *met, const std::function<void()> &replaced)
{
    run_totals t;
    t.lookup = o.mode == options::lookup;
    t.fix = o.mode == options::fix;
    t.dry_run = o.dry_run;
    t.files = 1;
    std::unique_ptr<printer> p = make_printer(o.format, o.stats, out);
    try {
        if (!f.problem.empty())
            throw input_error(f.problem);
        // A walk lists regular files only, and opens them in their
        // directories: their paths may be longer than the system takes.
        if (t.fix && !f.in)
            require_regular(f.path);
        // A file found in a walk is opened in its directory, as it was listed.
        std::unique_ptr<input_file> opened = f.in ? std::make_unique<input_file>(*f.in, f.name)
                                                  : std::make_unique<input_file>(f.path);
        input_file &in = *opened;
        std::string_view start = in.start(ar_magic_size);
        const auto *bytes = reinterpret_cast<const unsigned char *>(start.data());
        // A static library holds what links other files, whose tables are
        // the ones a loader reads: it is counted apart, and said what it holds.
        if (is_ar_archive(bytes, start.size())) {
            in.load();
            unchanged_sink unchanged(in, out);
            try {
                const archive_contents a = read_archive(in.data(), in.size());
                t.files = 0;
                t.archives = 1;
                std::unique_ptr<printer> reports = make_printer(o.format, o.stats, unchanged);
                if (f.found_in_walk)
                    reports->skipped(f.path, skip_reason::archive);
                else if (!o.quiet)
                    reports->archive(f.path, a);
                return t;
            } catch (const elf_error &) {
                in.require_unchanged();
                throw;
            }
        }
        if (f.found_in_walk && magic_of(bytes, start.size()) == magic::not_elf) {
            t.files = 0;
            t.skipped = 1;
            p->skipped(f.path, skip_reason::not_elf);
            return t;
        }
        require_elf_magic(bytes, start.size()); // before a huge file is mapped
        in.load(threads.files_at_once > 1 ? input_file::unmapping::in_batches
                                          : input_file::unmapping::at_once);
        start_demangling_file(in.size());
        // Nothing read of a file that changed meanwhile is printed: no
        // report, nor an error that the zeros read in its place seemed to show.
        unchanged_sink unchanged(in, out);
        try {
            elf_file file(in.data(), in.size());
            if (in.mapped())
                file.release_pages_with(release_mapped_pages);
            std::unique_ptr<printer> reports = make_printer(o.format, o.stats, unchanged);
            if (is_core_file(file)) {
                t.files = 0;
                t.core_files = 1;
                if (f.found_in_walk)
                    reports->skipped(f.path, skip_reason::core_file);
                else if (!o.quiet)
                    reports->core_file(f.path);
                return t;
            }
            if (is_debug_file(file)) {
                t.files = 0;
                t.debug_files = 1;
                if (f.found_in_walk)
                    reports->skipped(f.path, skip_reason::debug_file);
                else if (!o.quiet)
                    reports->debug_file(f.path);
                return t;
            }
            // The fix's reports come through p, once the file is replaced.
            (t.fix ? *p : *reports).file(f.path, f.names, summary_of(file));
            // The section headers are for other tools: the loader reads
            // the file without them, and so does the check then.
            if (const std::optional<elf_error> &fault = file.section_headers_fault())
                reports->warning(f.path, {file_warning::kind::section_headers, fault->parts()});
            // A file replaced has been compared with what was read, and
            // its name gives another file since: fix_tables tells when.
            // One a walk found is replaced through its directory, as read.
            if (t.fix)
                fix_tables(f.path, f.in ? f.in->descriptor() : AT_FDCWD, f.in ? f.name : f.path,
                           in, file, o, threads, *p, t, met, replaced);
            else
                report_tables(f.path, file, o, threads, *reports, t);
            return t;
        } catch (const elf_error &) {
            in.require_unchanged();
            throw;
        }
    } catch (const not_elf_error &e) {
        p->error(f.path, {file_error::kind::not_elf, e.parts()});
    } catch (const elf_error &e) {
        p->error(f.path, {file_error::kind::malformed, e.parts()});
    } catch (const directory_error &e) {
        p->error(f.path, error_of(file_error::kind::is_directory,
                                  std::string(e.what()) + "; -r checks the files below it"));
    } catch (const missing_error &e) {
        p->error(f.path, error_of(file_error::kind::no_such_file, e.what()));
    } catch (const changed_error &e) {
        p->error(f.path, error_of(file_error::kind::changed, e.what()));
    } catch (const input_error &e) {
        p->error(f.path, error_of(file_error::kind::unreadable, e.what()));
    } catch (const replace_error &e) {
        p->error(f.path, error_of(kind_of(e.why), e.what()));
    } catch (const replaced_error &e) {
        // Fixed, and reported so: not a file that could not be used.
        p->error(f.path, error_of(file_error::kind::unwritable, e.what()));
        t.status = exit_status::fixed_then_failed;
        return t;
    } catch (const std::bad_alloc &) {
        p->error(f.path, error_of(file_error::kind::out_of_memory, "out of memory"));
    }
    ++t.unusable;
    t.status = exit_status::unusable;
    return t;
}

} // namespace elfhash::cli
