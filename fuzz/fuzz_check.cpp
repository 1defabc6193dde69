// SPDX-License-Identifier: MIT
// The ELF reader, the hash-table checks, dumps and lookups of `elfhash`,
// the summary of a file, both of its printers, and the repair of --fix in a copy of the bytes, on
// arbitrary bytes: any input must end in reports or an elf_error, never in a read or write outside
// the buffer (libFuzzer's buffer is exactly the input's size), and in time linear in its size (run
// with -timeout).  A table the repair rebuilds must miss no symbol in the repaired bytes but for
// the order of the symbols of one name, which it keeps; a version hash it rewrites must be right
// there.  An ar archive's member headers are walked too.
#include "ar_archive.hpp"
#include "elf_file.hpp"
#include "file_repair.hpp"
#include "file_summary.hpp"
#include "file_tables.hpp"
#include "table_check.hpp"
#include "options.hpp"
#include "printer.hpp"
#include "table_reports.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void check(const elfhash::cli::elf_file &file, const elfhash::cli::options &o)
{
    elfhash::cli::string_sink out;
    elfhash::cli::run_totals totals;
    try {
        elfhash::cli::report_tables("fuzz", file, o, elfhash::cli::thread_share{},
                                    *make_printer(o.format, o.stats, out), totals);
    } catch (const elfhash::cli::elf_error &) {
    }
}

void repair(const std::uint8_t *data, std::size_t size, const elfhash::cli::elf_file &file)
{
    using namespace elfhash::cli;
    try {
        file_repair r(file);
        if (r.changes().empty())
            return;
        std::vector<unsigned char> copy(data, data + size);
        r.apply(copy);
        r.check_result(copy.data(), copy.size());
        for (const version_hash_fix &v : r.versions())
            if (v.still_wrong)
                __builtin_trap();
        const elf_file result(copy.data(), copy.size());
        const file_tables after(result);
        for (const file_repair::table &t : r.tables()) {
            if (t.fix.what != table_fix::outcome::fixed)
                continue;
            for (const found_table &f : after.all()) {
                if (f.id.format != t.id.format || f.table->header().offset != t.offset)
                    continue;
                for (const unreachable_symbol &u : check_table(*f.table).unreachable)
                    if (u.reason != miss_reason::ended_earlier &&
                        u.reason != miss_reason::taken_earlier &&
                        u.reason != miss_reason::version_hash_wrong &&
                        u.reason != miss_reason::version_base)
                        __builtin_trap();
            }
        }
    } catch (const elf_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using elfhash::cli::output_format;
    if (elfhash::cli::is_ar_archive(data, size)) {
        try {
            elfhash::cli::read_archive(data, size);
        } catch (const elfhash::cli::elf_error &) {
        }
        return 0;
    }
    try {
        elfhash::cli::elf_file file(data, size);
        (void)elfhash::cli::summary_of(file);
        for (auto format : {output_format::text, output_format::json}) {
            elfhash::cli::options o;
            o.format = format;
            o.mode = elfhash::cli::options::check;
            o.stats = true;
            check(file, o);
            // The dump walks every table as the check does, and shows it.
            o.mode = elfhash::cli::options::dump;
            check(file, o);
            o.mode = elfhash::cli::options::lookup;
            o.stats = false;
            for (const char *name : {"printf", "a", "", "memcpy@GLIBC_2.2.5", "x@@V2"})
                o.queries.push_back(elfhash::cli::lookup_query_of(name));
            check(file, o);
        }
        repair(data, size, file);
    } catch (const elfhash::cli::elf_error &) {
    }
    return 0;
}
