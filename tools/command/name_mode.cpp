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
#include "printer.hpp"
#include "shown_bytes.hpp"
#include "standard_output.hpp"
#include "standard_streams.hpp"

#include "elfhash/algorithm.hpp"
#include "elfhash/gnu_algorithm.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace elfhash::cli {

namespace {

// A printer of names that counts them for its summary.
class counted_names {
public:
    explicit counted_names(std::unique_ptr<printer> p) : p_(std::move(p)) { totals_.names = true; }
    void start(run_mode mode) { p_->start(mode); }
    void name(std::string_view shown, std::size_t length, std::uint32_t hash, hash_function f)
    {
        ++totals_.hashed;
        p_->name(shown, length, hash, f);
    }
    // A name that is a file --check takes: an error, exit status 2.
    void error(std::string_view name, const std::string &text)
    {
        totals_.status = exit_status::unusable;
        p_->error(name, {file_error::kind::names_a_file, {{text, std::nullopt}}});
    }
    void summary() { p_->summary(totals_); }
    exit_status status() const { return totals_.status; }

private:
    std::unique_ptr<printer> p_;
    run_totals totals_;
};

hash_function function_of(const options &o)
{
    return o.gnu ? hash_function::gnu : hash_function::elf;
}

void hash_name(const std::string &name, const options &o, counted_names &p)
{
    const std::string_view shown = std::string_view(name).substr(0, name_print_limit);
    p.name(shown, name.size(), hash_of(function_of(o), name), function_of(o));
}

// A line of any length is hashed as it is read, a byte at a time: the
// public functions want the whole name in memory, so this one place takes
// the byte protocol they are built on, elfhash::detail's.
void hash_lines_of_stdin(const options &o, counted_names &p)
{
    if (standard_input_closed())
        throw input_error(std::string("standard input: ") + std::strerror(EBADF));
    for (input_line line(name_print_limit); line.start();) {
        auto next = [&line] { return line.next(); };
        std::uint32_t hash = o.gnu ? elfhash::detail::gnu_hash_bytes(next)
                                   : elfhash::detail::hash_bytes(next);
        line.finish();
        p.name(line.kept(), line.length(), hash, function_of(o));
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
    standard_streams streams;
    counted_names p(make_printer(o.format, false, streams));
    p.start(run_mode::names);
    if (o.operands.empty())
        hash_lines_of_stdin(o, p);
    for (const std::string &name : o.operands) {
        if (name == "-") {
            hash_lines_of_stdin(o, p);
        } else if (const char *what = file_to_check(name)) {
            p.error(name, std::string("is ") + what +
                              ", not a name to hash: did you mean elfhash --check? (a name on "
                              "standard input is hashed whatever it names)");
        } else {
            hash_name(name, o, p);
        }
    }
    // JSON ends with its summary; the text is the names' lines alone.
    if (o.format == output_format::json)
        p.summary();
    return p.status();
}

} // namespace elfhash::cli
