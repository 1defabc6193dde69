/* SPDX-License-Identifier: MIT */
/* A C89 program linked by the C compiler against libelfhash.a: it links
   only if the archive needs no C++ runtime. */
#include "elfhash.h"

#include <stdio.h>

int main(void)
{
    static const unsigned char high[] = {0xFF, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0};
    if (elf_hash("abc") != 0x6783ul || elf_hash(high) != 0x0FFFFFFFul) {
        fprintf(stderr, "wrong hash values from the static library\n");
        return 1;
    }
    return 0;
}
