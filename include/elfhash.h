/* SPDX-License-Identifier: MIT */
/*
 * elfhash: the hash function of ELF symbol hash tables (SHT_HASH), as the
 * System V ABI defines it.
 *
 * elf_hash returns the value under which a symbol name is entered in, and
 * looked up from, a SysV hash table: the bucket is elf_hash(name) % nbucket.
 *
 *   - The value is below 0x10000000 (28 bits).  The arithmetic is 32-bit on
 *     every platform, so a 64-bit unsigned long gives the same values.
 *   - Bytes are unsigned (0x80 counts as 128), whatever plain char is.
 *   - name must point to a zero-terminated string; no byte after the zero
 *     is read.  A null name is treated as the empty name and yields 0.
 *   - No state, no allocation, no locks: safe from any number of threads.
 */
#ifndef ELFHASH_H
#define ELFHASH_H

#if defined(__GNUC__) && __GNUC__ >= 4
#define ELFHASH_API __attribute__((visibility("default")))
#else
#define ELFHASH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

ELFHASH_API unsigned long elf_hash(const void *name);

#ifdef __cplusplus
}
#endif

#endif /* ELFHASH_H */
