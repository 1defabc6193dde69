/* SPDX-License-Identifier: MIT */
/* A C99 user of the installed library, compiled and linked with nothing but
   what pkg-config says.  The values are worked out by hand from the rule. */
#include <elfhash.h>

#include <stddef.h>
#include <stdio.h>

static const struct {
    const char *name;
    unsigned long value;
} known[] = {
    {"", 0x0ul},
    {"a", 0x61ul},
    {"\x80", 0x80ul}, /* bytes are unsigned */
    {"ab", 0x672ul},
    {"abc", 0x6783ul},
    {"abc\0def", 0x6783ul}, /* stops at the zero */
    {"\xff\x0f\x0f\x0f\x0f\x0f", 0x0FFFFFFFul},
    {"\xff\xff\xff\xff\xff\xff\xff\xff", 0x10EFul},
};

int main(void)
{
    int failed = 0;
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i) {
        unsigned long h = elf_hash(known[i].name);
        if (h != known[i].value) {
            fprintf(stderr, "case %zu: elf_hash gives %#lx, expected %#lx\n",
                    i, h, known[i].value);
            failed = 1;
        }
    }
    if (elf_hash(NULL) != 0) {
        fprintf(stderr, "elf_hash(NULL) is not 0\n");
        failed = 1;
    }
    return failed;
}
