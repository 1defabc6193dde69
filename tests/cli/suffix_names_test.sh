#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A small shared object that the linker makes of 20 functions whose names
# are the 20 longest suffixes of one name of 3,000 bytes, so that its
# string table holds that name once: hashing the names costs 60 KB, far
# more than the file's size allows but within the budget's floor.  It must
# check sound, and the loader must find every name.
#   suffix_names_test.sh CC ELFHASH LOADER_ORACLE WORK_DIR
set -u
cc=$1 elfhash=$2 oracle=$3 work=$4
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$work"
mkdir -p "$work"
name=$(head -c 3000 /dev/zero | tr '\0' a)
names=()
for k in $(seq 0 19); do
    names+=("${name:k}")
    echo "int ${name:k}(void) { return $k; }"
done >"$work/suffixes.c"
so=$work/suffixes.so
"$cc" -shared -fPIC -O2 -nostdlib -Wl,-z,noseparate-code -Wl,--hash-style=both -s \
    -o "$so" "$work/suffixes.c" || { echo "FAIL: cannot link $so"; exit 1; }
strings=$((0x$(readelf -S -W "$so" | sed -nE "s/.* \.dynstr +STRTAB +[0-9a-f]+ [0-9a-f]+ ([0-9a-f]+) .*/\1/p")))
[ "$strings" -lt 3200 ] || fail "the linker did not merge the names' tails: .dynstr has $strings bytes"

out=$("$elfhash" --check "$so" 2>&1)
status=$?
[ "$status" = 0 ] || fail "--check: exit status $status: ${out:0:300}"
[ "$(grep -c ": 20 symbols checked, .*: sound$" <<<"$out")" = 2 ] || fail "--check: '${out:0:300}'"
found=$(printf '%s\n' "${names[@]}" | "$oracle" "$so" | grep -vc ' -$')
[ "$found" = 20 ] || fail "the loader finds $found of the 20 names"
out=$("$elfhash" --lookup "${names[19]}" "$so" 2>&1)
[ "$?" = 0 ] || fail "--lookup of the shortest name: '${out:0:300}'"

[ $failed = 0 ] && echo "suffix names: ok ($(stat -c %s "$so") bytes, .dynstr $strings bytes)"
exit $failed
