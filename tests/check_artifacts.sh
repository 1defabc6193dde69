#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what the build made, as a linker or loader sees it:
#   check_artifacts.sh READELF SHARED_LIBRARY ROUTINE_OBJECT
set -u
readelf=$1 so=$2 obj=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The dynamic symbol table defines elf_hash and nothing else (some linkers
# add LOCAL section symbols, which no lookup can find).
defined=$("$readelf" --dyn-syms -W "$so" |
    awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $8 != "" { print $8 }' | sort -u)
[ "$defined" = "elf_hash" ] || fail "exported symbols are: $(echo $defined | cut -c1-300)"

dynamic=$("$readelf" -d -W "$so")
grep -q 'Library soname: \[libelfhash\.so\.1\]' <<<"$dynamic" ||
    fail "SONAME is not libelfhash.so.1"
if grep -E 'Shared library: \[(libstdc\+\+|libgcc_s|libm)\.' <<<"$dynamic"; then
    fail "needs a C++ or maths runtime"
fi

for f in "$so" "$obj"; do
    "$readelf" -p .comment "$f" | grep -q 'src/elf_hash\.cpp \$Id' ||
        fail "$f carries no ident string"
done

# The routine's object: no writable data, and elf_hash is its only
# function with no relocations in its code, so it calls nothing.
sections=$("$readelf" -S -W "$obj")
writable=$(awk '/^ *\[ *[0-9]+\]/ {
        sub(/^ *\[ *[0-9]+\] */, "")
        if ($6 != "000000" && $6 !~ /^0+$/ && $8 ~ /W/) print $1 }' <<<"$sections")
[ -z "$writable" ] || fail "writable data in the object: $writable"
if grep -E '\.rela?\.text' <<<"$sections"; then
    fail "the routine's code has relocations (a call or a data reference)"
fi
functions=$("$readelf" -s -W "$obj" | awk '$4 == "FUNC" { print $8 }' | sort -u)
[ "$functions" = "elf_hash" ] || fail "functions in the object: $(echo $functions | cut -c1-300)"

[ $failed = 0 ] && echo "artifacts: ok"
exit $failed
