// SPDX-License-Identifier: MIT
// elfhash: prints the ELF hash of names, checks the symbol hash tables of ELF
// files, or searches them for a name as a loader does.
#include "elf_file.hpp"
#include "exit_status.hpp"
#include "options.hpp"
#include "output.hpp"
#include "report.hpp"
#include "run.hpp"

#include "elfhash.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace {

using namespace elfcheck;

void hash_name(const std::string &name)
{
    print_line(hash_line(static_cast<std::uint32_t>(elf_hash(name.c_str())), name));
}

void hash_lines_of_stdin()
{
    std::string line;
    auto hash_line_read = [&line] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        hash_name(line);
        line.clear();
    };
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n')
            hash_line_read();
        else
            line += static_cast<char>(c);
    }
    if (std::ferror(stdin))
        throw elf_error("standard input: cannot read");
    if (!line.empty()) // the last line, without its newline
        hash_line_read();
}

int hash_names(const options &o)
{
    if (o.operands.empty())
        hash_lines_of_stdin();
    for (const std::string &name : o.operands) {
        if (name == "-")
            hash_lines_of_stdin();
        else
            hash_name(name);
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
