#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Links the shared objects that `elfhash` is tested on:
#   make_fixtures.sh SOURCE_DIR OUT_DIR CXX [TRIPLE=CROSS_CXX...]
# The host's C++ compiler links with both GNU ld and gold; each cross
# compiler with its own GNU ld.  Each links PREFIX-names.so and PREFIX-cxx.so
# with a SysV hash table only, PREFIX-names-gnu.so and PREFIX-cxx-gnu.so with
# a GNU one only, and PREFIX-names-both.so and PREFIX-cxx-both.so with both.
set -eu
src=$1 out=$2 cxx=$3
shift 3
mkdir -p "$out"

# Names written out byte for byte, as printf escapes (fixture_names.txt):
# UTF-8, the sequence whose carry out of the top nibble is lost, a long
# mangled C++ name and a one-letter name.
mapfile -t names <"$src/fixture_names.txt"
{
    printf '\t.data\n'
    for n in "${names[@]}"; do
        printf '\t.globl "'"$n"'"\n"'"$n"'":\t.byte 0\n'
    done
} >"$out/names.s"

link() { # COMPILER PREFIX EXTRA_FLAGS...
    local c=$1 p=$2 style suffix
    shift 2
    "$c" "$@" -c -fPIC -o "$out/$p-fixture.o" "$src/fixture.cpp"
    for style in sysv gnu both; do
        suffix=-$style
        [ $style = sysv ] && suffix=
        "$c" "$@" -shared -nostdlib -Wl,--hash-style=$style -o "$out/$p-names$suffix.so" "$out/names.s"
        "$c" "$@" -shared -Wl,--hash-style=$style -o "$out/$p-cxx$suffix.so" "$out/$p-fixture.o"
    done
}
# Names as a consumer of the JSON output looks for them: UTF-8 text, and
# bytes that are not UTF-8.
{
    printf '\t.data\n'
    for n in 'caf\303\251_cr\303\250me' 'latin1_caf\351' 'plain'; do
        printf '\t.globl "'"$n"'"\n"'"$n"'":\t.byte 0\n'
    done
} >"$out/utf8.s"
"$cxx" -fuse-ld=bfd -shared -nostdlib -Wl,--hash-style=both -o "$out/bfd-utf8.so" "$out/utf8.s"

# An object file has no hash table at all: nothing to check.
"$cxx" -c -o "$out/no-hash.o" "$out/names.s"
link "$cxx" bfd -fuse-ld=bfd
link "$cxx" gold -fuse-ld=gold
for cross in "$@"; do
    link "${cross#*=}" "${cross%%=*}"
done

# Symbol versions: PREFIX-versioned.so, -versioned-gnu.so and
# -versioned-both.so define x@V1, x@@V2, y@@V2, an unversioned z and a hidden
# w@V1 (and GNU ld's symbols V1 and V2), their base version named
# libversioned.so by its soname; PREFIX-imports.so needs versions of the C
# and maths libraries.
versions() { # COMPILER PREFIX EXTRA_FLAGS...
    local c=$1 p=$2 style suffix
    shift 2
    "$c" "$@" -c -fPIC -o "$out/$p-versioned.o" "$src/versioned.cpp"
    for style in sysv gnu both; do
        suffix=-$style
        [ $style = sysv ] && suffix=
        "$c" "$@" -shared -nostdlib -Wl,--hash-style=$style -Wl,-soname,libversioned.so \
            -Wl,--version-script="$src/versioned.map" \
            -o "$out/$p-versioned$suffix.so" "$out/$p-versioned.o"
    done
    "$c" "$@" -shared -fPIC -Wl,--hash-style=both -o "$out/$p-imports.so" "$src/imports.cpp" -lm
}
versions "$cxx" bfd -fuse-ld=bfd
for cross in "$@"; do
    versions "${cross#*=}" "${cross%%=*}"
done
