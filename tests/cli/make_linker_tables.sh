#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Links N names into one library per linker, class and N, with both hash
# styles, for the test that the engine's builders write what each linker
# wrote:
#   make_linker_tables.sh CC OUT
# OUT/LINKER-CLASS-N.so for LINKER bfd, gold, lld and mold (those found),
# CLASS 64 and 32 (where CC can link -m32), and counts N on both sides of
# the linkers' choices of bucket count and Bloom filter size.
set -eu
cc=$1 out=$2
mkdir -p "$out"
rm -f "$out"/*.so
for n in 0 1 2 3 8 16 17 22 40 100 300 1031; do
    {
        printf '\t.data\n'
        for i in $(seq 1 $n); do printf '\t.globl name_%d\nname_%d:\t.byte 0\n' $i $i; done
    } >"$out/names-$n.s"
    for linker in bfd gold lld mold; do
        command -v "ld.$linker" >/dev/null || command -v "$linker" >/dev/null || continue
        for class in 64 32; do
            "$cc" -m$class -shared -nostdlib -fuse-ld=$linker -Wl,--hash-style=both \
                -o "$out/$linker-$class-$n.so" "$out/names-$n.s" 2>/dev/null || true
        done
    done
done
ls "$out"/*.so >/dev/null
