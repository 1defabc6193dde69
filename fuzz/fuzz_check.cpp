// SPDX-License-Identifier: MIT
// The ELF reader, the hash-table checks and lookups of `elfhash`, and both
// of its printers, on arbitrary bytes: any input must end in reports or an
// elf_error, never in a read outside the buffer (libFuzzer's buffer is
// exactly the input's size), and in time linear in its size (run with
// -timeout).
#include "elf_file.hpp"
#include "file_check.hpp"
#include "options.hpp"
#include "printer.hpp"

#include <cstddef>
#include <cstdint>

namespace {

void check(const elfcheck::elf_file &file, const elfcheck::options &o)
{
    elfcheck::string_sink out;
    elfcheck::run_totals totals;
    try {
        elfcheck::check_tables("fuzz", file, o, *elfcheck::make_printer(o, out), totals);
    } catch (const elfcheck::elf_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        elfcheck::elf_file file(data, size);
        for (auto format : {elfcheck::options::text, elfcheck::options::json}) {
            elfcheck::options o;
            o.format = format;
            o.mode = elfcheck::options::check;
            o.stats = true;
            check(file, o);
            o.mode = elfcheck::options::lookup;
            o.stats = false;
            o.names = {"printf", "a", "", "memcpy@GLIBC_2.2.5", "x@@V2"};
            check(file, o);
        }
    } catch (const elfcheck::elf_error &) {
    }
    return 0;
}
