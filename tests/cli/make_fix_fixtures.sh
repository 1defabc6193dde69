#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Links the libraries that `elfhash --fix` is tested on:
#   make_fix_fixtures.sh OUT_DIR CXX LD_LLD_14 LD_LLD_16 LD_MOLD
# Each defines 425 names, 140 of them with bytes of 0x80 and more (UTF-8,
# and Latin-1 bytes that are not), all at the default version V1.  lld 14
# and lld 16 link LLD-many.so (SysV table) and LLD-many-both.so, whose SysV
# tables file those 140 under hashes of the bytes taken as signed; GNU ld,
# gold and mold link LINKER-many.so, -many-gnu.so and -many-both.so, sound.
set -eu
out=$1 cxx=$2
declare -A linkers=([lld14]=$3 [lld16]=$4 [mold]=$5 [bfd]=ld.bfd [gold]=ld.gold)
mkdir -p "$out"

{
    printf '\t.data\n'
    for i in $(seq 1 285); do
        printf '\t.globl name_%d\nname_%d:\t.byte 0\n' "$i" "$i"
    done
    for i in $(seq 1 140); do
        case $((i % 3)) in
        0) n="\316\273_$i\342\202\254" ;;   # λ_i€
        1) n="caf\303\251_$i" ;;            # café_i
        2) n="latin1_caf\351_$i" ;;         # not UTF-8
        esac
        printf '\t.globl "'"$n"'"\n"'"$n"'":\t.byte 0\n'
    done
} >"$out/many.s"
printf 'V1 { global: *; };\n' >"$out/many.map"
"$cxx" -c -o "$out/many.o" "$out/many.s"

for linker in lld14 lld16 bfd gold mold; do
    for style in sysv gnu both; do
        suffix=-$style
        [ $style = sysv ] && suffix=
        # lld writes GNU tables right: its SysV ones are the fixtures.
        [ $style = gnu ] && [ "${linker#lld}" != "$linker" ] && continue
        "${linkers[$linker]}" -shared --hash-style=$style --version-script="$out/many.map" \
            -o "$out/$linker-many$suffix.so" "$out/many.o"
    done
done
