/* SPDX-License-Identifier: MIT */
/* Fails one call of the file system that the program makes, for the tests
 * of `elfhash --fix` (LD_PRELOAD):
 *   ELFHASH_FAIL=FUNCTION:N:ERRNO   the Nth call of FUNCTION fails with
 *                                   ERRNO (ENOSPC or EIO)
 *   ELFHASH_CHANGE=FILE:FUNCTION    at the first call of FUNCTION, a byte
 *                                   of FILE is changed, its modification
 *                                   time kept, as by another program
 *   ELFHASH_UNSUPPORTED=1           every copy_file_range fails with EXDEV,
 *                                   every renameat2 with EINVAL, and every
 *                                   openat of an unnamed file (O_TMPFILE)
 *                                   with EOPNOTSUPP, as on file systems
 *                                   that have none of them
 * The functions are those a replacement of a file makes: open, openat,
 * fstat, faccessat, read, pread, write, pwrite, copy_file_range, fsync,
 * fdatasync, close, linkat,
 * fchown, fchmod, flistxattr, fgetxattr, fsetxattr, fremovexattr, rename,
 * renameat, renameat2.  Calls on standard input, output and error are
 * neither counted nor failed, so that the report of a run is whole, and
 * close only on the files the program creates: its other descriptors are
 * only read, and a failed close of one changes nothing.  When a call fails,
 * a line
 *   fail_calls: failed FUNCTION call N
 * goes to standard error, so that the test knows a call was failed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static char wanted[32];
static long nth;
static int error_number;
static long calls;
static char change_file[4096], change_at[32];
static int changed;
static int unsupported;

static void setup(void)
{
    static int done;
    const char *fail, *change;
    if (done)
        return;
    done = 1;
    fail = getenv("ELFHASH_FAIL");
    if (fail) {
        char name[32], error[16];
        if (sscanf(fail, "%31[^:]:%ld:%15s", name, &nth, error) == 3) {
            strcpy(wanted, name);
            error_number = strcmp(error, "EIO") == 0 ? EIO : ENOSPC;
        }
    }
    unsupported = getenv("ELFHASH_UNSUPPORTED") != NULL;
    change = getenv("ELFHASH_CHANGE");
    if (change) {
        const char *colon = strrchr(change, ':');
        if (colon && (size_t)(colon - change) < sizeof change_file) {
            memcpy(change_file, change, (size_t)(colon - change));
            snprintf(change_at, sizeof change_at, "%s", colon + 1);
        }
    }
}

/* Flips a byte in the middle of the file, and puts its times back. */
static void change_the_file(void)
{
    struct stat st;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, change_file, O_RDWR);
    unsigned char c;
    if (fd < 0 || fstat(fd, &st) != 0)
        abort();
    if (syscall(SYS_pread64, fd, &c, 1, st.st_size / 2) != 1)
        abort();
    c ^= 0x40;
    if (syscall(SYS_pwrite64, fd, &c, 1, st.st_size / 2) != 1)
        abort();
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(fd, times) != 0)
        abort();
    syscall(SYS_close, fd);
}

/* Whether this call of the function is to fail; it then sets errno. */
static int fails(const char *function)
{
    setup();
    if (change_file[0] && !changed && strcmp(function, change_at) == 0) {
        changed = 1;
        change_the_file();
    }
    if (strcmp(function, wanted) != 0 || ++calls != nth)
        return 0;
    char line[80];
    int n = snprintf(line, sizeof line, "fail_calls: failed %s call %ld\n", function, nth);
    syscall(SYS_write, 2, line, (size_t)n);
    errno = error_number;
    return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

/* The descriptors of the files the program created. */
static int created[64];

static int remember(int fd, int flags)
{
    if (fd >= 0 && ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) &&
        fd < (int)(sizeof created / sizeof created[0]))
        created[fd] = 1;
    return fd;
}

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    return fails("open") ? -1 : remember(NEXT(open)(path, flags, mode), flags);
}

int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (fails("openat"))
        return -1;
    if (unsupported && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return remember(NEXT(openat)(dir, path, flags, mode), flags);
}

int close(int fd)
{
    int mine = fd >= 0 && fd < (int)(sizeof created / sizeof created[0]) && created[fd];
    if (mine)
        created[fd] = 0;
    if (mine && fails("close")) {
        NEXT(close)(fd); /* the descriptor goes all the same, as close(2) says */
        return -1;
    }
    return NEXT(close)(fd);
}

int fstat(int fd, struct stat *st)
{
    return fd > 2 && fails("fstat") ? -1 : NEXT(fstat)(fd, st);
}

int faccessat(int dir, const char *path, int mode, int flags)
{
    return fails("faccessat") ? -1 : NEXT(faccessat)(dir, path, mode, flags);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    return fd > 2 && fails("write") ? -1 : NEXT(write)(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t at)
{
    return fails("pwrite") ? -1 : NEXT(pwrite)(fd, buf, n, at);
}

ssize_t read(int fd, void *buf, size_t n)
{
    return fd > 2 && fails("read") ? -1 : NEXT(read)(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t at)
{
    return fails("pread") ? -1 : NEXT(pread)(fd, buf, n, at);
}

ssize_t copy_file_range(int from, loff_t *from_at, int to, loff_t *to_at, size_t n, unsigned flags)
{
    if (fails("copy_file_range"))
        return -1;
    if (unsupported) {
        errno = EXDEV;
        return -1;
    }
    return NEXT(copy_file_range)(from, from_at, to, to_at, n, flags);
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    return fails("linkat") ? -1 : NEXT(linkat)(from_dir, from, to_dir, to, flags);
}

int fsync(int fd)
{
    return fails("fsync") ? -1 : NEXT(fsync)(fd);
}

int fdatasync(int fd)
{
    return fails("fdatasync") ? -1 : NEXT(fdatasync)(fd);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    return fails("fchown") ? -1 : NEXT(fchown)(fd, uid, gid);
}

int fchmod(int fd, mode_t mode)
{
    return fails("fchmod") ? -1 : NEXT(fchmod)(fd, mode);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    return fails("flistxattr") ? -1 : NEXT(flistxattr)(fd, list, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    return fails("fgetxattr") ? -1 : NEXT(fgetxattr)(fd, name, value, size);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    return fails("fsetxattr") ? -1 : NEXT(fsetxattr)(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char *name)
{
    return fails("fremovexattr") ? -1 : NEXT(fremovexattr)(fd, name);
}

int rename(const char *from, const char *to)
{
    return fails("rename") ? -1 : NEXT(rename)(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    return fails("renameat") ? -1 : NEXT(renameat)(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags)
{
    if (fails("renameat2"))
        return -1;
    if (unsupported) {
        errno = EINVAL;
        return -1;
    }
    return NEXT(renameat2)(from_dir, from, to_dir, to, flags);
}
