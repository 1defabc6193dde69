# SPDX-License-Identifier: MIT
"""Reads and patches little-endian ELF64 shared objects, from the format's
own structure layouts (nothing but struct), for the tests that hold the
command's rules against the loader: the dynamic symbols, and the SysV and
GNU hash tables rebuilt so that a lookup's walk meets a name's symbols in
a known order.  It finds its way through the section headers; in a
linker's output a section's bytes are those its address gives the loader.
Written apart from the command's own reader, so that the two cannot share
a mistake."""

import struct

EHDR = struct.Struct('<16sHHIQQQIHHHHHH')
SHDR = struct.Struct('<IIQQQQIIQQ')  # name type flags addr offset size link info align entsize
SYM = struct.Struct('<IBBHQQ')       # st_name st_info st_other st_shndx st_value st_size

SHN_UNDEF, SHN_ABS, SHN_COMMON = 0, 0xfff1, 0xfff2


def sysv_hash(name: bytes) -> int:
    h = 0
    for c in name:
        h = ((h << 4) + c) & 0xffffffff
        g = h & 0xf0000000
        h = (h ^ (g >> 24)) & ~g & 0xffffffff
    return h


def gnu_hash(name: bytes) -> int:
    h = 5381
    for c in name:
        h = (h * 33 + c) & 0xffffffff
    return h


class Elf:
    def __init__(self, path):
        with open(path, 'rb') as f:
            self.b = bytearray(f.read())
        if self.b[:4] != b'\x7fELF' or self.b[4] != 2 or self.b[5] != 1:
            raise ValueError(path + ': not a little-endian ELF64 file')
        h = EHDR.unpack_from(self.b, 0)
        shoff, shentsize, shnum, shstrndx = h[6], h[11], h[12], h[13]
        self.section_header = lambda i: shoff + i * shentsize
        self.sections = [SHDR.unpack_from(self.b, shoff + i * shentsize) for i in range(shnum)]
        names = self.sections[shstrndx]
        self.section_names = [self._cstr(names[4] + s[0]) for s in self.sections]

    def save(self, path):
        with open(path, 'wb') as f:
            f.write(self.b)

    def _cstr(self, offset):
        return bytes(self.b[offset:self.b.index(0, offset)])

    def section(self, name):
        """(offset, size) of the section called name."""
        s = self.sections[self.section_names.index(name.encode())]
        return s[4], s[5]

    def has(self, name):
        return name.encode() in self.section_names

    def set_section_size(self, name, size):
        i = self.section_names.index(name.encode())
        struct.pack_into('<Q', self.b, self.section_header(i) + 32, size)  # sh_size
        self.sections[i] = SHDR.unpack_from(self.b, self.section_header(i))

    # .dynsym, and its names in .dynstr.
    def nsyms(self):
        return self.section('.dynsym')[1] // SYM.size

    def _sym_at(self, i):
        return self.section('.dynsym')[0] + i * SYM.size

    def sym(self, i):
        """Symbol i's fields, its binding, type and visibility apart."""
        name, info, other, shndx, value, size = SYM.unpack_from(self.b, self._sym_at(i))
        return dict(name=name, bind=info >> 4, type=info & 0xf, other=other, shndx=shndx,
                    value=value, size=size)

    def set_sym(self, i, **fields):
        s = self.sym(i)
        s.update(fields)
        SYM.pack_into(self.b, self._sym_at(i), s['name'], (s['bind'] << 4) | s['type'],
                      s['other'], s['shndx'], s['value'], s['size'])

    def sym_name(self, i):
        return self._cstr(self.section('.dynstr')[0] + self.sym(i)['name'])

    def find_sym(self, name: bytes):
        return [i for i in range(1, self.nsyms()) if self.sym_name(i) == name]

    # The SysV table: nbucket, nchain, bucket[nbucket], chain[nchain].
    def sysv_rebuild(self):
        """The table of the same nbucket rebuilt from the present names, each
        chain in ascending index order."""
        off = self.section('.hash')[0]
        nbucket, nchain = struct.unpack_from('<II', self.b, off)
        buckets, chain = [0] * nbucket, [0] * nchain
        for i in range(nchain - 1, 0, -1):  # each put at the head of its chain
            b = sysv_hash(self.sym_name(i)) % nbucket
            chain[i], buckets[b] = buckets[b], i
        struct.pack_into('<%dI' % (nbucket + nchain), self.b, off + 8, *buckets, *chain)

    def sysv_walk(self, name: bytes):
        """The symbols a SysV lookup of name compares, in order."""
        off = self.section('.hash')[0]
        nbucket, nchain = struct.unpack_from('<II', self.b, off)
        i = struct.unpack_from('<I', self.b, off + 8 + 4 * (sysv_hash(name) % nbucket))[0]
        walk = []
        while i != 0 and len(walk) <= nchain:
            walk.append(i)
            i = struct.unpack_from('<I', self.b, off + 8 + 4 * (nbucket + i))[0]
        return walk

    # The GNU table: nbuckets, symoffset, bloom_size, bloom_shift, the
    # Bloom words (64-bit), the buckets, a chain word per hashed symbol.
    def gnu_rebuild(self):
        """The table rebuilt as one bucket of every hashed symbol in index
        order, its chain words from the present names, every Bloom bit set:
        any name's walk meets them all, in index order.  It only shrinks, and
        its section with it."""
        off = self.section('.gnu.hash')[0]
        _, symoffset, bloom_size, shift = struct.unpack_from('<IIII', self.b, off)
        words = [gnu_hash(self.sym_name(i)) & ~1 for i in range(symoffset, self.nsyms())]
        words[-1] |= 1
        struct.pack_into('<IIII', self.b, off, 1, symoffset, bloom_size, shift)
        struct.pack_into('<%dQ' % bloom_size, self.b, off + 16, *([(1 << 64) - 1] * bloom_size))
        struct.pack_into('<%dI' % (1 + len(words)), self.b, off + 16 + 8 * bloom_size,
                         symoffset, *words)
        self.set_section_size('.gnu.hash', 16 + 8 * bloom_size + 4 * (1 + len(words)))

    def gnu_walk(self, name: bytes):
        """The symbols a GNU lookup of name compares (those whose chain word
        is its hash), in order, for a table of one bucket as rebuilt."""
        off = self.section('.gnu.hash')[0]
        _, symoffset, bloom_size, _ = struct.unpack_from('<IIII', self.b, off)
        chain = off + 16 + 8 * bloom_size + 4
        h, walk = gnu_hash(name), []
        for i in range(symoffset, self.nsyms()):
            w = struct.unpack_from('<I', self.b, chain + 4 * (i - symoffset))[0]
            if (w | 1) == (h | 1):
                walk.append(i)
            if w & 1:
                return walk
        return walk
