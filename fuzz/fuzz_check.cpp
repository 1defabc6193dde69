// The ELF reader and hash-table check of `elfhash --check` on arbitrary
// bytes: any input must end in a report or an elf_error, never in a read
// outside the buffer (libFuzzer's buffer is exactly the input's size).
#include "elf_file.hpp"
#include "hash_check.hpp"
#include "report.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        elfcheck::elf_file file(data, size);
        std::string out;
        for (const elfcheck::table_report &r : elfcheck::check_hash_tables(file)) {
            out += elfcheck::summary_line("fuzz", r);
            for (const elfcheck::unreachable_symbol &s : r.unreachable)
                out += elfcheck::unreachable_line(s);
            out += elfcheck::chain_chart(r);
        }
    } catch (const elfcheck::elf_error &) {
    }
    return 0;
}
