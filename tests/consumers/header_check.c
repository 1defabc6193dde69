/* SPDX-License-Identifier: MIT */
/* Compiled as C89 and as C++98 with -pedantic -Werror: elfhash.h has to be
   clean in the oldest dialects a user may include it from. */
#include <elfhash.h>
#include <elfhash.h> /* included twice: the guard must hold */

int main(void)
{
    return elf_hash("abc") == 0 ? 1 : 0;
}
