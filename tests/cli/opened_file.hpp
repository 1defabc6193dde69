// SPDX-License-Identifier: MIT
// A library opened as the command opens it, for the tests that hold its
// tables to the linkers': its bytes, its ELF view and its tables, kept
// together for as long as the tables are looked at.
#ifndef ELFHASH_TESTS_OPENED_FILE_HPP
#define ELFHASH_TESTS_OPENED_FILE_HPP

#include "elf_file.hpp"
#include "file_tables.hpp"
#include "input_file.hpp"

#include <memory>
#include <string>
#include <vector>

namespace elfhash_test {

struct opened_file {
    std::unique_ptr<elfhash::cli::input_file> in;
    std::unique_ptr<elfhash::cli::elf_file> file;
    std::unique_ptr<elfhash::cli::file_tables> tables;

    explicit opened_file(const std::string &path)
        : in(std::make_unique<elfhash::cli::input_file>(path))
    {
        in->load();
        file = std::make_unique<elfhash::cli::elf_file>(in->data(), in->size());
        tables = std::make_unique<elfhash::cli::file_tables>(*file);
    }

    // The table of that format loaders use, or null.
    const elfhash::cli::found_table *of(elfhash::cli::hash_format f) const
    {
        for (const elfhash::cli::found_table &t : tables->all())
            if (t.id.format == f && t.id.loaders_use)
                return &t;
        return nullptr;
    }

    // The table's own bytes.
    std::vector<unsigned char> bytes(const elfhash::cli::found_table &t) const
    {
        const unsigned char *at = file->contents(t.table->header());
        return {at, at + t.table->header().size};
    }
};

} // namespace elfhash_test

#endif
