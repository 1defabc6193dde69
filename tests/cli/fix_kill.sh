#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `elfhash --fix` killed at random moments:
#   fix_kill.sh ELFHASH CORRUPT_ELF LIBDIR DIR ROUNDS
# The largest shared library in LIBDIR with a GNU hash table, its table
# broken by corrupt_elf (a bucket one symbol late), is copied to DIR and
# fixed ROUNDS times; each time SIGKILL comes at a random moment of the fix
# (uniform over 1.2 times what a whole fix takes).  Every time, the file
# must be the broken copy or the fixed one, whole.  A temporary file the
# kill left beside it is counted, and removed.
set -u
elfhash=$1 corrupt=$2 libdir=$3 dir=$4 rounds=$5
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"

library=
for candidate in $(ls -S "$libdir"/*.so* 2>/dev/null); do
    [ -f "$candidate" ] && [ ! -L "$candidate" ] || continue
    "$elfhash" --check -q "$candidate" >/dev/null 2>&1 || continue
    "$corrupt" gnu-bucket-late "$candidate" "$dir/broken.so" - 2>/dev/null || continue
    library=$candidate
    break
done
[ -n "$library" ] || fail "no library in $libdir with a GNU table"
cp "$dir/broken.so" "$dir/fixed.so"
"$elfhash" --fix "$dir/fixed.so" >/dev/null || fail "cannot fix $library"

now() { date +%s%N; }
copy=$dir/lib.so
cp "$dir/broken.so" "$copy"
start=$(now)
"$elfhash" --fix "$copy" >/dev/null || fail "cannot fix a copy"
took=$(($(now) - start)) span=$((($(now) - start) * 12 / 10)) # ns

original=0 fixed=0 left=0
for ((round = 0; round < rounds; ++round)); do
    cp "$dir/broken.so" "$copy"
    delay=$(((RANDOM * 32768 + RANDOM) % (span / 1000 + 1))) # µs
    "$elfhash" --fix "$copy" >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    if cmp -s "$copy" "$dir/broken.so"; then
        original=$((original + 1))
    elif cmp -s "$copy" "$dir/fixed.so"; then
        fixed=$((fixed + 1))
    else
        fail "round $round, killed after ${delay} µs: the file is neither the original nor the fixed one"
    fi
    for temporary in "$copy".elfhash-*; do
        [ -e "$temporary" ] || continue
        left=$((left + 1))
        rm -f "$temporary"
    done
done
echo "kills: $rounds of --fix on $(basename "$library") ($(stat -c %s "$library") bytes, a fix $((took / 1000000)) ms): $original original, $fixed fixed, $((rounds - original - fixed)) neither, $left temporary files left"
