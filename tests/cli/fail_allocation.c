/* SPDX-License-Identifier: MIT */
/* Preloaded into a command (LD_PRELOAD), makes allocations fail:
 *   ELFHASH_FAIL_ALLOCATION=N      the Nth since main started returns NULL
 *                                  with errno ENOMEM
 *   ELFHASH_FAIL_ALLOCATION_FROM=1 and so does every one after it, as when
 *                                  memory is truly exhausted
 *   ELFHASH_FAIL_ALLOCATION_LOG=F  created when the Nth allocation happened
 * The C runtime's and the C++ runtime's allocations before main are
 * theirs to fail, not the command's: counting starts at main.  Every way
 * into the allocator counts: operator new and the containers come through
 * malloc, aligned new through aligned_alloc, threads through calloc. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *p, size_t size);
extern void *__libc_memalign(size_t alignment, size_t size);

static atomic_long allocations = -1; /* -1 until main starts */
static long fail_at;
static int fail_from;
static const char *log_path;

static int fails(void)
{
    if (atomic_load_explicit(&allocations, memory_order_relaxed) < 0)
        return 0;
    long n = atomic_fetch_add(&allocations, 1) + 1;
    if (n < fail_at || (n > fail_at && !fail_from) || fail_at <= 0)
        return 0;
    if (n > fail_at) {
        errno = ENOMEM;
        return 1;
    }
    if (log_path) {
        int fd = open(log_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
    }
    errno = ENOMEM;
    return 1;
}

void *malloc(size_t size)
{
    return fails() ? NULL : __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    return fails() ? NULL : __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    return size != 0 && fails() ? NULL : __libc_realloc(p, size);
}

void *memalign(size_t alignment, size_t size)
{
    return fails() ? NULL : __libc_memalign(alignment, size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(size_t size)
{
    return memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

void *pvalloc(size_t size)
{
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return memalign(page, (size + page - 1) / page * page);
}

typedef int main_function(int, char **, char **);
static main_function *real_main;

static int counting_main(int argc, char **argv, char **envp)
{
    const char *n = getenv("ELFHASH_FAIL_ALLOCATION");
    fail_at = n ? atol(n) : 0;
    const char *from = getenv("ELFHASH_FAIL_ALLOCATION_FROM");
    fail_from = from && *from == '1';
    log_path = getenv("ELFHASH_FAIL_ALLOCATION_LOG");
    atomic_store(&allocations, 0);
    return real_main(argc, argv, envp);
}

/* The C library calls main from here; it is given counting_main instead. */
int __libc_start_main(main_function *main, int argc, char **argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void *stack_end)
{
    typedef int start_function(main_function *, int, char **, void (*)(void), void (*)(void),
                               void (*)(void), void *);
    start_function *next;
    *(void **)&next = dlsym(RTLD_NEXT, "__libc_start_main"); /* ISO C has no cast for it */
    real_main = main;
    return next(counting_main, argc, argv, init, fini, rtld_fini, stack_end);
}
