// SPDX-License-Identifier: MIT
// elfhash: prints the ELF hash of names, checks the symbol hash tables of ELF
// files, or searches them for a name as a loader does.
#include "elf_file.hpp"
#include "exit_status.hpp"
#include "hash_table.hpp"
#include "input_line.hpp"
#include "options.hpp"
#include "output.hpp"
#include "report.hpp"
#include "run.hpp"
#include "standard_descriptors.hpp"

#include "elfhash.h"
#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

using namespace elfcheck;

// Name mode prints the ELF hash (28 bits), or with --gnu the GNU one (32).
int hash_digits(const options &o)
{
    return o.gnu ? 8 : 7;
}

void hash_name(const std::string &name, const options &o)
{
    std::uint32_t hash = o.gnu ? gnu_hash(name.c_str())
                               : static_cast<std::uint32_t>(elf_hash(name.c_str()));
    print_line(hash_line(hash, hash_digits(o), name, name.size()));
}

void hash_lines_of_stdin(const options &o)
{
    if (standard_input_closed())
        throw elf_error(std::string("standard input: ") + std::strerror(EBADF));
    for (input_line line; line.start();) {
        auto next = [&line] { return line.next(); };
        std::uint32_t hash = o.gnu ? elfhash::detail::gnu_hash_bytes(next)
                                   : elfhash::detail::hash_bytes(next);
        line.finish();
        print_line(hash_line(hash, hash_digits(o), line.kept(), line.length()));
    }
}

int hash_names(const options &o)
{
    if (o.operands.empty())
        hash_lines_of_stdin(o);
    for (const std::string &name : o.operands) {
        if (name == "-")
            hash_lines_of_stdin(o);
        else
            hash_name(name, o);
    }
    return sound;
}

int usage_error_exit(const std::string &why)
{
    std::fprintf(stderr, "elfhash: %s\nTry 'elfhash --help' for more information.\n", why.c_str());
    return unusable;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        open_closed_standard_descriptors();
        options o;
        try {
            o = parse_options(argc, argv);
        } catch (const usage_error &e) {
            return usage_error_exit(e.what());
        }
        int status = sound;
        switch (o.mode) {
        case options::help:
            print(usage_text);
            print("\n");
            print(help_text);
            break;
        case options::version:
            print_line("elfhash " ELFHASH_VERSION_STRING);
            break;
        case options::hash_names:
            status = hash_names(o);
            break;
        case options::check:
        case options::lookup:
            status = check_files(o);
            break;
        }
        flush_output();
        return status;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "elfhash: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "elfhash: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "elfhash: unexpected failure\n");
    }
    return unusable;
}
