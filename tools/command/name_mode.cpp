// SPDX-License-Identifier: MIT
#include "name_mode.hpp"

#include "ar_archive.hpp"
#include "elf_file.hpp"
#include "escape.hpp"
#include "exit_status.hpp"
#include "file_start.hpp"
#include "hash_function.hpp"
#include "input_error.hpp"
#include "input_line.hpp"
#include "standard_descriptors.hpp"
#include "standard_output.hpp"
#include "text_lines.hpp"

#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace elfhash::cli {

namespace {

hash_function function_of(const options &o)
{
    return o.gnu ? hash_function::gnu : hash_function::elf;
}

void hash_name(const std::string &name, const options &o)
{
    print_line(hash_line(hash_of(function_of(o), name), function_of(o), name, name.size()));
}

// A line of any length is hashed as it is read, a byte at a time: the
// public functions want the whole name in memory, so this one place takes
// the byte protocol they are built on, elfhash::detail's.
void hash_lines_of_stdin(const options &o)
{
    if (standard_input_closed())
        throw input_error(std::string("standard input: ") + std::strerror(EBADF));
    for (input_line line(name_print_limit); line.start();) {
        auto next = [&line] { return line.next(); };
        std::uint32_t hash = o.gnu ? elfhash::detail::gnu_hash_bytes(next)
                                   : elfhash::detail::hash_bytes(next);
        line.finish();
        print_line(hash_line(hash, function_of(o), line.kept(), line.length()));
    }
}

// What the file a name names is, if it is one --check takes: so that
// "elfhash lib.so", --check forgotten, does not pass with the hash of the
// path.  A name on standard input is hashed whatever it names.
const char *file_to_check(const std::string &name)
{
    const std::optional<std::string> start = regular_file_start(name, ar_magic_size);
    if (!start)
        return nullptr;
    const auto *bytes = reinterpret_cast<const unsigned char *>(start->data());
    if (magic_of(bytes, start->size()) == magic::elf)
        return "an ELF file";
    return is_ar_archive(bytes, start->size()) ? "an ar archive" : nullptr;
}

} // namespace

exit_status hash_names(const options &o)
{
    exit_status status = exit_status::sound;
    if (o.operands.empty())
        hash_lines_of_stdin(o);
    for (const std::string &name : o.operands) {
        if (name == "-") {
            hash_lines_of_stdin(o);
        } else if (const char *what = file_to_check(name)) {
            flush_output();
            std::fprintf(stderr,
                         "elfhash: %s: is %s, not a name to hash: did you mean elfhash --check? "
                         "(a name on standard input is hashed whatever it names)\n",
                         printable(name).c_str(), what);
            status = exit_status::unusable;
        } else {
            hash_name(name, o);
        }
    }
    return status;
}

} // namespace elfhash::cli
