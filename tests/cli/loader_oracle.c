/* SPDX-License-Identifier: MIT */
/* The system's dynamic loader as a witness of symbol lookups:
 *   loader_oracle FILE < QUERIES
 * dlopen()s the shared object FILE (RTLD_NOW | RTLD_LOCAL) and answers one
 * query per line of standard input, printing the line as given, a space and
 * the answer.  A query is
 *   NAME             dlsym(NAME)
 *   NAME@VERSION     dlvsym(NAME, VERSION): that version, hidden or not
 *   NAME@@VERSION    dlvsym(NAME, VERSION) if it is also what dlsym(NAME)
 *                    gives, that is, if VERSION is the default version (so
 *                    none for a name that dlsym takes unversioned, or that
 *                    has two default versions and dlsym takes neither)
 * answered with "-" when the loader finds nothing in FILE itself (dlsym on a
 * handle searches the object's dependencies too), else with the address
 * minus FILE's load base in hex: the symbol's st_value, for symbols whose
 * address is their value.  The query may end in "=VALUE" or "=VALUE:KIND",
 * VALUE in hex; then the answer is "same" when the address found is
 * base + VALUE, or for KIND
 *   ifunc  (STT_GNU_IFUNC, whose address is what its resolver returns) what
 *          the resolver at base + VALUE returns when called with no
 *          arguments, as x86-64 resolvers are;
 *   abs    (SHN_ABS) VALUE itself, unrelocated: for VALUE 0, a NULL that
 *          dlerror does not call an error;
 *   tls    (STT_TLS) VALUE bytes into the calling thread's block of FILE's
 *          thread-local storage;
 * "other" for another address, and "-" again for none.
 * NAME and VERSION are written as elfhash prints names: \xHH for a byte,
 * \\ for a backslash; a name with '@' or '=' in it writes those as \x40 and
 * \x3d.  It reads no ELF structure itself: only the loader's answers count.
 * Exit status 0, or 2 when FILE cannot be loaded or a line is not a query. */
#define _GNU_SOURCE
#include <ctype.h>
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *handle;
static const struct link_map *object;
static uintptr_t base;

static int fail(const char *what, const char *detail)
{
    fprintf(stderr, "loader_oracle: %s: %s\n", what, detail);
    return 2;
}

/* Undoes the escapes of a NAME or VERSION in place; 0 for a bad one. */
static int unescape(char *s)
{
    char *out = s;
    while (*s) {
        if (*s != '\\') {
            *out++ = *s++;
        } else if (s[1] == '\\') {
            *out++ = '\\';
            s += 2;
        } else if (s[1] == 'x' && isxdigit((unsigned char)s[2]) && isxdigit((unsigned char)s[3])) {
            char hex[3] = {s[2], s[3], 0};
            *out++ = (char)strtoul(hex, NULL, 16);
            s += 4;
        } else {
            return 0;
        }
    }
    *out = 0;
    return 1;
}

/* Which loaded object's segments hold an address: found through the program
 * headers, not dladdr(), which on MIPS reads every translation entry of the
 * object's xhash table, and faults on a table whose entries point far past
 * its symbol table even for names whose lookups are sound. */
struct owner_search {
    uintptr_t address;
    int found, ours;
};

static int holds(struct dl_phdr_info *info, size_t size, void *data)
{
    struct owner_search *s = data;
    (void)size;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) *p = &info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + p->p_vaddr;
        if (p->p_type == PT_LOAD && s->address >= start && s->address - start < p->p_memsz) {
            s->found = 1;
            s->ours = info->dlpi_addr == object->l_addr &&
                      strcmp(info->dlpi_name, object->l_name) == 0;
            return 1;
        }
    }
    return 0;
}

/* 1 when FILE holds the address, 0 when another object does, -1 for none. */
static int owner_of(uintptr_t address)
{
    struct owner_search s = {address, 0, 0};
    dl_iterate_phdr(holds, &s);
    return s.found ? s.ours : -1;
}

/* Whether the address lies in FILE rather than in one of its dependencies.
 * A symbol such as _end may stand just past FILE's last byte, where no
 * object is mapped: the byte before it tells whose it is. */
static int in_object(void *address)
{
    int owner;
    if (!address)
        return 0;
    owner = owner_of((uintptr_t)address);
    return owner >= 0 ? owner : owner_of((uintptr_t)address - 1) == 1;
}

enum kind { plain, ifunc, absolute, thread_local };

static void *find(const char *name, const char *version, int default_only)
{
    void *address;
    if (!version)
        return dlsym(handle, name);
    address = dlvsym(handle, name, version);
    if (default_only && address != dlsym(handle, name))
        return NULL;
    return address;
}

/* What the resolver at address returns. */
static void *resolve(uintptr_t address)
{
    void *(*resolver)(void);
    memcpy(&resolver, &address, sizeof resolver);
    return resolver();
}

/* The address a symbol of that kind and value has, or NULL when FILE has
 * no thread-local storage. */
static void *expected_address(enum kind kind, uintptr_t value)
{
    void *block = NULL;
    switch (kind) {
    case ifunc: return resolve(base + value);
    case absolute: return (void *)value;
    case thread_local:
        if (dlinfo(handle, RTLD_DI_TLS_DATA, &block) != 0 || !block)
            return NULL;
        return (char *)block + value;
    case plain: break;
    }
    return (void *)(base + value);
}

/* Answers the query in line (its newline removed), which it takes apart. */
static int answer(char *line)
{
    char *value = strrchr(line, '='), *version = strchr(line, '@');
    int default_only = 0;
    enum kind kind = plain;
    uintptr_t expected = 0;
    void *address;
    if (value) {
        char *end;
        *value++ = 0;
        if (!isxdigit((unsigned char)*value))
            return 0;
        expected = (uintptr_t)strtoull(value, &end, 16);
        if (strcmp(end, ":ifunc") == 0)
            kind = ifunc;
        else if (strcmp(end, ":abs") == 0)
            kind = absolute;
        else if (strcmp(end, ":tls") == 0)
            kind = thread_local;
        else if (*end)
            return 0;
        if (version && version > value)
            return 0;
    }
    if (version) {
        *version++ = 0;
        if (*version == '@') {
            default_only = 1;
            ++version;
        }
        if (!*version || !unescape(version))
            return 0;
    }
    if (!unescape(line))
        return 0;
    dlerror();
    address = find(line, version, default_only);
    if (value && (kind == absolute || kind == thread_local)) {
        /* Outside FILE's mapping, and for an absolute 0 a NULL that is no error. */
        void *wanted = expected_address(kind, expected);
        int found = address || !dlerror();
        printf(" %s\n", !found                                              ? "-"
                        : address == wanted && (wanted || kind == absolute) ? "same"
                                                                            : "other");
    } else if (!in_object(address)) {
        printf(" -\n");
    } else if (!value) {
        printf(" 0x%llx\n", (unsigned long long)((uintptr_t)address - base));
    } else {
        printf(" %s\n", address == expected_address(kind, expected) ? "same" : "other");
    }
    return 1;
}

int main(int argc, char **argv)
{
    char line[65536], query[sizeof line];
    const struct link_map *map;
    if (argc != 2)
        return fail("usage", "loader_oracle FILE < QUERIES");
    handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(argv[1], dlerror());
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0)
        return fail(argv[1], dlerror());
    object = map;
    base = map->l_addr;
    while (fgets(line, sizeof line, stdin)) {
        size_t n = strcspn(line, "\n");
        if (line[n] != '\n' && !feof(stdin))
            return fail("query too long", line);
        line[n] = 0;
        memcpy(query, line, n + 1);
        fputs(line, stdout);
        if (!answer(query)) {
            fflush(stdout);
            return fail("not a query", line);
        }
        /* Each answer is out before the next lookup, which may fault. */
        fflush(stdout);
    }
    return fflush(stdout) == 0 && !ferror(stdin) ? 0 : 2;
}
