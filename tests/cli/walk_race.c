/* SPDX-License-Identifier: MIT */
/* Preloaded into elfhash (LD_PRELOAD), changes one entry of a walk between
 * its listing and its check, at the first open of it, as another process
 * could; or makes every look at it fail:
 *   ELFHASH_RACE_NAME=NAME       the entry, by its last path component
 *   ELFHASH_RACE_DO=fifo         replace the file with a FIFO
 *   ELFHASH_RACE_DO=link:TARGET  replace the directory with a symbolic link
 *                                to TARGET
 *   ELFHASH_RACE_DO=fail:ERRNO   every stat and open of it fails with that
 *                                error number
 * Whether it opens by path or relative to a directory, the program meets
 * the change where it would meet another process's. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int raced;

static int matches(const char *path)
{
    const char *name = getenv("ELFHASH_RACE_NAME");
    const char *slash = strrchr(path, '/');
    return name && strcmp(slash ? slash + 1 : path, name) == 0;
}

/* The error number every look at a matching entry fails with, or 0. */
static int failure(const char *path)
{
    const char *what = getenv("ELFHASH_RACE_DO");
    if (!what || strncmp(what, "fail:", 5) != 0 || !matches(path))
        return 0;
    return atoi(what + 5);
}

/* Makes the change, once, before the first open of a matching entry. */
static void race(int dir, const char *path)
{
    const char *what = getenv("ELFHASH_RACE_DO");
    /* The walk's threads open other entries at the same time. */
    if (!what || !matches(path) || __atomic_exchange_n(&raced, 1, __ATOMIC_RELAXED))
        return;
    char aside[4096];
    snprintf(aside, sizeof aside, "%s.race", path);
    if (strcmp(what, "fifo") == 0) {
        if (mkfifoat(dir, aside, 0644) != 0 || renameat(dir, aside, dir, path) != 0)
            perror("walk_race: fifo");
    } else if (strncmp(what, "link:", 5) == 0) {
        if (renameat(dir, path, dir, aside) != 0 || symlinkat(what + 5, dir, path) != 0)
            perror("walk_race: link");
    }
}

typedef int openat_function(int, const char *, int, ...);
typedef DIR *opendir_function(const char *);
typedef int fstatat_function(int, const char *, struct stat *, int);

/* The C library's function of that name (ISO C has no cast for it). */
static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

static int open_in(const char *symbol, int dir, const char *path, int flags, mode_t mode)
{
    int error = failure(path);
    if (error) {
        errno = error;
        return -1;
    }
    race(dir, path);
    openat_function *real;
    *(void **)&real = next(symbol);
    return real(dir, path, flags, mode);
}

static mode_t mode_of(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_in("openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_in("openat64", dir, path, flags, mode);
}

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_in("openat", AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return open_in("openat64", AT_FDCWD, path, flags, mode);
}

DIR *opendir(const char *path)
{
    int error = failure(path);
    if (error) {
        errno = error;
        return NULL;
    }
    race(AT_FDCWD, path);
    opendir_function *real;
    *(void **)&real = next("opendir");
    return real(path);
}

int fstatat(int dir, const char *path, struct stat *st, int flags)
{
    int error = failure(path);
    if (error) {
        errno = error;
        return -1;
    }
    fstatat_function *real;
    *(void **)&real = next("fstatat");
    return real(dir, path, st, flags);
}

int stat(const char *path, struct stat *st)
{
    return fstatat(AT_FDCWD, path, st, 0);
}

int lstat(const char *path, struct stat *st)
{
    return fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
