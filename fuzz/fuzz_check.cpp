// SPDX-License-Identifier: MIT
// The ELF reader, the hash-table checks and lookups of `elfhash`, both of
// its printers, and the repair of --fix in a copy of the bytes, on arbitrary
// bytes: any input must end in reports or an elf_error, never in a read or
// write outside the buffer (libFuzzer's buffer is exactly the input's size),
// and in time linear in its size (run with -timeout).  A table the repair
// rebuilds must miss no symbol in the repaired bytes.
#include "elf_file.hpp"
#include "file_repair.hpp"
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
        elfhash::cli::report_tables("fuzz", file, o, *make_printer(o.format, o.stats, out), totals);
    } catch (const elfhash::cli::elf_error &) {
    }
}

void repair(const std::uint8_t *data, std::size_t size, const elfhash::cli::elf_file &file)
{
    try {
        elfhash::cli::file_repair r(file);
        if (!r.changes())
            return;
        std::vector<unsigned char> copy(data, data + size);
        r.apply(copy);
        r.check_result(copy.data(), copy.size());
        for (const elfhash::cli::file_repair::table &t : r.tables())
            if (t.fix.what == elfhash::cli::table_fix::outcome::fixed && t.fix.still_unreachable != 0)
                __builtin_trap();
    } catch (const elfhash::cli::elf_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using elfhash::cli::output_format;
    try {
        elfhash::cli::elf_file file(data, size);
        for (auto format : {output_format::text, output_format::json}) {
            elfhash::cli::options o;
            o.format = format;
            o.mode = elfhash::cli::options::check;
            o.stats = true;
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
