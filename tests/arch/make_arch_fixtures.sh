#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Links one architecture's fixtures and builds its loader oracle:
#   make_arch_fixtures.sh ORACLE_SOURCE OUT_DIR PREFIX CC [CXX CXX_SOURCE]
# CC, that architecture's C compiler with its own GNU ld, links
# PREFIX-names.so, PREFIX-names-gnu.so and PREFIX-names-both.so
# (--hash-style=sysv, gnu, both), each defining the same few hundred names,
# and builds PREFIX-oracle from ORACLE_SOURCE (loader_oracle.c).  With CXX,
# its C++ compiler, it links PREFIX-cxx.so, -cxx-gnu.so and -cxx-both.so
# from CXX_SOURCE too (tests/cli/fixture.cpp): symbols that import, that the
# global offset table reaches, and a section symbol, which on MIPS order
# .dynsym apart from the hash table.
set -eu
oracle=$1 out=$2 prefix=$3 cc=$4 cxx=${5:-} cxx_source=${6:-}
mkdir -p "$out"

# Names as C string escapes: those of every fixture (the one-letter name, the
# sequence whose carry out of the top nibble is lost, UTF-8, a long mangled
# C++ name), then enough plain and UTF-8 names that every table has long
# chains.
mapfile -t names <"$(dirname "$0")/../cli/fixture_names.txt"
for i in $(seq 1 250); do
    names+=("name_$i")
    [ $((i % 5)) = 0 ] && names+=("\\316\\273_$i\\342\\202\\254")
done

# The names are labels in assembly that the C compiler passes on, so that the
# object carries the ABI marks its loader requires (hard float on armhf);
# C identifiers cannot hold such bytes.
{
    printf '__asm__("\\t.data\\n"\n'
    for n in "${names[@]}"; do
        printf '        "\\t.globl \\"%s\\"\\n\\"%s\\":\\t.byte 0\\n"\n' "$n" "$n"
    done
    printf ');\n'
} >"$out/$prefix-names.c"
"$cc" -c -fPIC -o "$out/$prefix-names.o" "$out/$prefix-names.c"
[ -z "$cxx" ] || "$cxx" -c -fPIC -o "$out/$prefix-fixture.o" "$cxx_source"
for style in sysv gnu both; do
    suffix=-$style
    [ $style = sysv ] && suffix=
    "$cc" -shared -nostdlib -Wl,--hash-style=$style -o "$out/$prefix-names$suffix.so" "$out/$prefix-names.o"
    [ -z "$cxx" ] || "$cxx" -shared -Wl,--hash-style=$style -o "$out/$prefix-cxx$suffix.so" "$out/$prefix-fixture.o"
done
"$cc" -O2 -o "$out/$prefix-oracle" "$oracle" -ldl
