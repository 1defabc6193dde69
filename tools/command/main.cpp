// SPDX-License-Identifier: MIT
// elfhash: prints the ELF hash of names, checks the symbol hash tables of ELF
// files, searches them for a name as a loader does, or fixes them.
#include "demangle.hpp"
#include "escape.hpp"
#include "exit_status.hpp"
#include "name_mode.hpp"
#include "options.hpp"
#include "run.hpp"
#include "standard_descriptors.hpp"
#include "standard_output.hpp"

#include <clocale>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <malloc.h>
#include <pthread.h>
#include <exception>
#include <new>
#include <string>

namespace {

using namespace elfhash::cli;

int usage_error_exit(const std::string &why)
{
    std::fprintf(stderr, "elfhash: %s\nTry 'elfhash --help' for more information.\n", why.c_str());
    return static_cast<int>(exit_status::unusable);
}

// The threads of a check (a worker per file, helpers that hash a big
// table's names) are kept until the run ends: they have 1 MiB stacks, not
// 8, which leaves room for the files mapped under a limit on the address
// space.  Blocks up to 64 MiB come from the allocator's heaps, and what is
// freed stays there for the next file: a table's arrays, mapped afresh and
// given back for each file, were each page faulted in again.
void tune_threads()
{
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstacksize(&attributes, std::size_t{1} << 20) == 0)
            pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
#endif
}

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) is one of UTF-8.  The
// locale is asked and then put back, so that nothing else the command does
// (matching --exclude, messages) changes with it.
bool utf8_locale()
{
    const char *now = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = now ? now : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char *codeset = nl_langinfo(CODESET);
        utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return utf8;
}

// How the printers show names, set before any thread prints.  JSON has
// names as text already, and cuts them as the escaped text does, whatever
// the locale.
void choose_names(const options &o, unicode_display by_locale)
{
    display_unicode(o.format == output_format::json ? unicode_display::escape
                    : o.unicode                     ? *o.unicode
                                                    : by_locale);
    demangle_names(o.demangle);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        open_closed_standard_descriptors();
        // A wrong command line's message shows names as the locale allows.
        const unicode_display by_locale =
            utf8_locale() ? unicode_display::shown : unicode_display::escape;
        display_unicode(by_locale);
        options o;
        try {
            o = parse_options(argc, argv);
        } catch (const usage_error &e) {
            return usage_error_exit(e.what());
        }
        tune_threads();
        choose_names(o, by_locale);
        exit_status status = exit_status::sound;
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
        case options::dump:
        case options::lookup:
        case options::fix:
            status = run_files(o);
            break;
        }
        // The output of a run that lost reports failed already, and the
        // messages said what it lost.
        if (status != exit_status::fixed_then_failed)
            flush_output();
        return static_cast<int>(status);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "elfhash: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "elfhash: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "elfhash: unexpected failure\n");
    }
    return static_cast<int>(exit_status::unusable);
}
