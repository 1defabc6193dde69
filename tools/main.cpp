// elfhash: prints the ELF hash of names, or checks the SysV hash tables of
// ELF files.
#include "elf_file.hpp"
#include "hash_check.hpp"
#include "input_file.hpp"
#include "report.hpp"

#include "elfhash.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Exit statuses; with several files the worst one wins.
constexpr int sound = 0, unreachable = 1, unusable = 2;

const char usage[] =
    "usage: elfhash [NAME...]\n"
    "       elfhash --check [--stats] FILE...\n";

const char help[] =
    "Prints the ELF (System V ABI) hash of each NAME, or of each line of\n"
    "standard input when no NAME is given, as 7 hex digits and the name.\n"
    "\n"
    "  --check   check the SysV hash tables (SHT_HASH) of each ELF FILE: every\n"
    "            non-local symbol must be found from its bucket\n"
    "  --stats   with --check, also show how long the chains are\n"
    "  --help    show this help\n"
    "  --version show the version\n"
    "\n"
    "Exit status: 0 all tables sound, 1 a symbol is unreachable,\n"
    "2 a file cannot be used.\n";

std::uint32_t hash_of(const std::string &name)
{
    return static_cast<std::uint32_t>(elf_hash(name.c_str()));
}

int print_hashes(const std::vector<std::string> &names)
{
    if (names.empty()) {
        std::string line;
        while (std::getline(std::cin, line))
            std::cout << elfcheck::hash_line(hash_of(line), line) << '\n';
    }
    for (const std::string &name : names)
        std::cout << elfcheck::hash_line(hash_of(name), name) << '\n';
    return sound;
}

int check_file(const std::string &path, bool stats)
{
    try {
        std::vector<unsigned char> bytes = elfcheck::read_input_file(path);
        elfcheck::elf_file file(bytes.data(), bytes.size());
        std::vector<elfcheck::table_report> reports = elfcheck::check_hash_tables(file);
        if (reports.empty())
            std::cout << elfcheck::printable(path) << ": no SysV hash table\n";
        int status = sound;
        for (const elfcheck::table_report &r : reports) {
            std::cout << elfcheck::summary_line(path, r) << '\n';
            for (const elfcheck::unreachable_symbol &s : r.unreachable)
                std::cout << elfcheck::unreachable_line(s) << '\n';
            if (stats)
                std::cout << elfcheck::chain_chart(r);
            if (!r.unreachable.empty())
                status = unreachable;
        }
        return status;
    } catch (const elfcheck::elf_error &e) {
        std::cout.flush();
        std::cerr << "elfhash: " << elfcheck::printable(path) << ": " << e.what() << '\n';
        return unusable;
    }
}

int refuse(const std::string &why)
{
    std::cerr << "elfhash: " << why << '\n' << usage;
    return unusable;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false, stats = false, options_end = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--help") {
            std::cout << usage << '\n' << help;
            return sound;
        } else if (arg == "--version") {
            std::cout << "elfhash " ELFHASH_VERSION_STRING "\n";
            return sound;
        } else {
            return refuse("unknown option '" + elfcheck::printable(arg) + "'");
        }
    }
    if (!check) {
        if (stats)
            return refuse("--stats goes with --check");
        return print_hashes(operands);
    }
    if (operands.empty())
        return refuse("--check needs at least one FILE");

    int status = sound;
    for (const std::string &path : operands) {
        int s = check_file(path, stats);
        if (s > status)
            status = s;
    }
    return status;
}
