// SPDX-License-Identifier: MIT
// elfhash: prints the ELF hash of names, checks the symbol hash tables of ELF
// files, searches them for a name as a loader does, or fixes them.
#include "exit_status.hpp"
#include "name_mode.hpp"
#include "options.hpp"
#include "run.hpp"
#include "standard_descriptors.hpp"
#include "standard_output.hpp"

#include <cstddef>
#include <cstdio>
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
    return unusable;
}

// The threads of a check (a worker per file, helpers that hash a big
// table's names) are kept until the run ends.  Each worker may have an
// arena of the allocator: two arenas shared by four workers had them wait
// for each other's locks, a quarter of the context switches of a check of
// the library directory and 4-5% more CPU time.  The helpers allocate only
// for what they find, and share the workers' arenas: an arena each would
// multiply what a hostile file's findings keep by the threads (85 MB
// against 76 MB for eight files of 60,000 findings).  They have 1 MiB
// stacks, not 8.
void tune_threads()
{
#ifdef M_ARENA_MAX
    mallopt(M_ARENA_MAX, most_workers);
#endif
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

} // namespace

int main(int argc, char **argv)
{
    tune_threads();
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
        case options::fix:
            status = run_files(o);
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
