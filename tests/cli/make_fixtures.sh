#!/usr/bin/env bash
# Links the shared objects that `elfhash --check` is tested on, each with
# SysV's hash table only:
#   make_fixtures.sh SOURCE_DIR OUT_DIR CXX [TRIPLE=CROSS_CXX...]
# The host's C++ compiler links with both GNU ld and gold; each cross
# compiler with its own GNU ld, into TRIPLE-names.so and TRIPLE-cxx.so.
set -eu
src=$1 out=$2 cxx=$3
shift 3
mkdir -p "$out"

# Names written out byte for byte, as printf escapes: UTF-8, the sequence
# whose carry out of the top nibble is lost, a long mangled C++ name and a
# one-letter name.
names=(
    'a'
    '\377\017\017\017\017\017\020'
    'na\303\257ve_caf\303\251_\342\202\254_\360\237\230\200'
    '_ZN9elfhash_t7fixture6detail12very_long_nsINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEE6lookupERKS8_St6vectorIS8_SaIS8_EEPFvRKSt3mapIS8_iSt4lessIS8_ESaISt4pairIKS8_iEEEE'
    'elf_hash'
    'printf'
)
{
    printf '\t.data\n'
    for n in "${names[@]}"; do
        printf '\t.globl "'"$n"'"\n"'"$n"'":\t.byte 0\n'
    done
} >"$out/names.s"

link() { # COMPILER PREFIX EXTRA_FLAGS...
    local c=$1 p=$2
    shift 2
    "$c" "$@" -shared -nostdlib -Wl,--hash-style=sysv -o "$out/$p-names.so" "$out/names.s"
    "$c" "$@" -shared -fPIC -Wl,--hash-style=sysv -o "$out/$p-cxx.so" "$src/fixture.cpp"
}
# Only a GNU hash table: a file with nothing to check.
"$cxx" -shared -nostdlib -Wl,--hash-style=gnu -o "$out/gnu-only.so" "$out/names.s"
link "$cxx" bfd -fuse-ld=bfd
link "$cxx" gold -fuse-ld=gold
for cross in "$@"; do
    link "${cross#*=}" "${cross%%=*}"
done
