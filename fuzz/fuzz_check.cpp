// SPDX-License-Identifier: MIT
// The ELF reader, the hash-table checks and lookups of `elfhash` on
// arbitrary bytes: any input must end in a report or an elf_error, never in
// a read outside the buffer (libFuzzer's buffer is exactly the input's
// size), and in time linear in its size (run with -timeout).
#include "elf_file.hpp"
#include "hash_table.hpp"
#include "report.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        elfcheck::elf_file file(data, size);
        std::string out;
        elfcheck::hash_tables tables(file);
        for (const auto &t : tables.all()) {
            const elfcheck::hash_table &table = *t;
            elfcheck::table_report r = table.check();
            out += elfcheck::summary_line("fuzz", table.label(), r);
            for (const elfcheck::unreachable_symbol &s : r.unreachable)
                out += elfcheck::unreachable_line(s);
            out += elfcheck::chain_chart(r);
            for (const char *name : {"printf", "a", ""})
                out += elfcheck::lookup_line("fuzz", "", name, table.lookup(elfcheck::parse_version_query(name)));
        }
    } catch (const elfcheck::elf_error &) {
    }
    return 0;
}
