/* SPDX-License-Identifier: MIT */
/* Fails one call of the file system that the program makes, for the tests
 * of `elfhash --fix` (LD_PRELOAD):
 *   ELFHASH_FAIL=FUNCTION:N:ERRNO   the Nth call of FUNCTION fails with
 *                                   ERRNO (ENOSPC or EIO)
 *   ELFHASH_CHANGE=FILE:FUNCTION    at the first call of FUNCTION, a byte
 *                                   of FILE is changed, its modification
 *                                   time kept, as by another program
 *   ELFHASH_BEFORE=FUNCTION:N:COMMAND  before the Nth call of FUNCTION, the
 *                                   shell runs COMMAND, and the call waits
 *                                   for it, as if another program ran just
 *                                   then (its environment is this one's
 *                                   without LD_PRELOAD and these variables;
 *                                   $PPID is the program's)
 *   ELFHASH_UNSUPPORTED=1           every copy_file_range fails with EXDEV,
 *                                   every renameat2 with EINVAL, and every
 *                                   openat of an unnamed file (O_TMPFILE)
 *                                   with EOPNOTSUPP, as on file systems
 *                                   that have none of them
 * The functions are those a replacement of a file makes: open, openat,
 * fstat, fstatat, faccessat, read, pread, write, pwrite, lseek, ftruncate,
 * copy_file_range, fsync, fdatasync, close, linkat, flock, ioctl,
 * fchown, fchmod, flistxattr, fgetxattr, fsetxattr, fremovexattr, rename,
 * renameat, renameat2.  Calls on standard input, output and error are
 * neither counted nor failed, so that the report of a run is whole, and
 * close only on the files the program creates: its other descriptors are
 * only read, and a failed close of one changes nothing; nor is flock's
 * unlock.  When a call fails,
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
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static char wanted[32];
static long nth;
static int error_number;
static long calls;
static char change_file[4096], change_at[32];
static int changed;
static int unsupported;
static char before_function[32], before_command[4096];
static long before_nth, before_calls;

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
    const char *before = getenv("ELFHASH_BEFORE");
    if (before) {
        int used = 0;
        if (sscanf(before, "%31[^:]:%ld:%n", before_function, &before_nth, &used) == 2 && used > 0)
            snprintf(before_command, sizeof before_command, "%s", before + used);
        else
            before_function[0] = 0;
    }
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

/* Runs the command of ELFHASH_BEFORE, and waits for it. */
static void run_before(void)
{
    static char *env[256];
    size_t n = 0;
    for (char **e = environ; *e && n + 1 < sizeof env / sizeof env[0]; ++e)
        if (strncmp(*e, "LD_PRELOAD=", 11) != 0 && strncmp(*e, "ELFHASH_FAIL=", 13) != 0 &&
            strncmp(*e, "ELFHASH_CHANGE=", 15) != 0 && strncmp(*e, "ELFHASH_BEFORE=", 15) != 0 &&
            strncmp(*e, "ELFHASH_UNSUPPORTED=", 20) != 0)
            env[n++] = *e;
    env[n] = NULL;
    pid_t pid = fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, NULL);
        execle("/bin/sh", "sh", "-c", before_command, (char *)NULL, env);
        _exit(127);
    }
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
}

/* Whether this call of the function is to fail; it then sets errno. */
static int fails(const char *function)
{
    setup();
    if (before_function[0] && strcmp(function, before_function) == 0 &&
        __atomic_add_fetch(&before_calls, 1, __ATOMIC_SEQ_CST) == before_nth) {
        int saved = errno;
        run_before();
        errno = saved;
    }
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

/* real_NAME: the function the program would have called (ISO C has no cast
 * from dlsym's pointer to a function's). */
#define REAL(name)                                                                                 \
    __typeof__(&name) real_##name;                                                                 \
    *(void **)&real_##name = dlsym(RTLD_NEXT, #name)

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
    REAL(open);
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    return fails("open") ? -1 : remember(real_open(path, flags, mode), flags);
}

int openat(int dir, const char *path, int flags, ...)
{
    REAL(openat);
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
    return remember(real_openat(dir, path, flags, mode), flags);
}

int close(int fd)
{
    REAL(close);
    int mine = fd >= 0 && fd < (int)(sizeof created / sizeof created[0]) && created[fd];
    if (mine)
        created[fd] = 0;
    if (mine && fails("close")) {
        real_close(fd); /* the descriptor goes all the same, as close(2) says */
        return -1;
    }
    return real_close(fd);
}

int fstat(int fd, struct stat *st)
{
    REAL(fstat);
    return fd > 2 && fails("fstat") ? -1 : real_fstat(fd, st);
}

int fstatat(int dir, const char *path, struct stat *st, int flags)
{
    REAL(fstatat);
    return fails("fstatat") ? -1 : real_fstatat(dir, path, st, flags);
}

off_t lseek(int fd, off_t at, int whence)
{
    REAL(lseek);
    return fd > 2 && fails("lseek") ? -1 : real_lseek(fd, at, whence);
}

int ftruncate(int fd, off_t size)
{
    REAL(ftruncate);
    return fails("ftruncate") ? -1 : real_ftruncate(fd, size);
}

int flock(int fd, int operation)
{
    REAL(flock);
    /* An unlock that fails changes nothing. */
    return !(operation & LOCK_UN) && fails("flock") ? -1 : real_flock(fd, operation);
}

/* glibc's declaration: the request is an unsigned long. */
int ioctl(int fd, unsigned long request, ...)
{
    REAL(ioctl);
    va_list ap;
    va_start(ap, request);
    void *argument = va_arg(ap, void *);
    va_end(ap);
    return fd > 2 && fails("ioctl") ? -1 : real_ioctl(fd, request, argument);
}

int faccessat(int dir, const char *path, int mode, int flags)
{
    REAL(faccessat);
    return fails("faccessat") ? -1 : real_faccessat(dir, path, mode, flags);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    REAL(write);
    return fd > 2 && fails("write") ? -1 : real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t at)
{
    REAL(pwrite);
    return fails("pwrite") ? -1 : real_pwrite(fd, buf, n, at);
}

ssize_t read(int fd, void *buf, size_t n)
{
    REAL(read);
    return fd > 2 && fails("read") ? -1 : real_read(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t at)
{
    REAL(pread);
    return fails("pread") ? -1 : real_pread(fd, buf, n, at);
}

ssize_t copy_file_range(int from, loff_t *from_at, int to, loff_t *to_at, size_t n, unsigned flags)
{
    REAL(copy_file_range);
    if (fails("copy_file_range"))
        return -1;
    if (unsupported) {
        errno = EXDEV;
        return -1;
    }
    return real_copy_file_range(from, from_at, to, to_at, n, flags);
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    REAL(linkat);
    return fails("linkat") ? -1 : real_linkat(from_dir, from, to_dir, to, flags);
}

int fsync(int fd)
{
    REAL(fsync);
    return fails("fsync") ? -1 : real_fsync(fd);
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    return fails("fdatasync") ? -1 : real_fdatasync(fd);
}

int fchown(int fd, uid_t uid, gid_t gid)
{
    REAL(fchown);
    return fails("fchown") ? -1 : real_fchown(fd, uid, gid);
}

int fchmod(int fd, mode_t mode)
{
    REAL(fchmod);
    return fails("fchmod") ? -1 : real_fchmod(fd, mode);
}

ssize_t flistxattr(int fd, char *list, size_t size)
{
    REAL(flistxattr);
    return fails("flistxattr") ? -1 : real_flistxattr(fd, list, size);
}

ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    REAL(fgetxattr);
    return fails("fgetxattr") ? -1 : real_fgetxattr(fd, name, value, size);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    REAL(fsetxattr);
    return fails("fsetxattr") ? -1 : real_fsetxattr(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char *name)
{
    REAL(fremovexattr);
    return fails("fremovexattr") ? -1 : real_fremovexattr(fd, name);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    return fails("rename") ? -1 : real_rename(from, to);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    REAL(renameat);
    return fails("renameat") ? -1 : real_renameat(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned flags)
{
    REAL(renameat2);
    if (fails("renameat2"))
        return -1;
    if (unsupported) {
        errno = EINVAL;
        return -1;
    }
    return real_renameat2(from_dir, from, to_dir, to, flags);
}
