#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `elfhash --fix` when its reports cannot be written:
#   fix_output_faults.sh ELFHASH BROKEN DIR
# BROKEN is a library with one table to fix: one line of report.
#   - One copy fixed into /dev/full: the copy is fixed, one message says so
#     and why its report is missing, exit 3.  Its dry run: exit 2, the copy
#     as it was.
#   - Twelve copies in a tree, fixed by several workers into /dev/full:
#     exit 3, and a copy is named by a message exactly when it was fixed.
#   - Six copies, standard output a file with room for K whole lines and
#     a byte (the limit of a file's size, SIGXFSZ ignored), K = 0 to 5: the
#     first K copies are fixed and reported, the next is fixed and named,
#     and each later one is either fixed and named or as it was; exit 3.
#     With room for all six lines, exit 0.
set -u
elfhash=$1 broken=$2 dir=$3
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
out=$dir/out err=$dir/err
cp "$broken" "$dir/fixed.so"
"$elfhash" --fix -q "$dir/fixed.so" >/dev/null || fail "cannot fix $broken"
fixed() { cmp -s "$1" "$dir/fixed.so"; }
whole() { cmp -s "$1" "$broken"; }
named() { grep -qxF "elfhash: $1: fixed, but its report could not be written: standard output: $2" "$err"; }
leftovers() { find "$dir" -name '*.elfhash-*'; }

# One file.
cp "$broken" "$dir/lib.so"
"$elfhash" --fix --dry-run "$dir/lib.so" >/dev/full 2>"$err"
status=$?
[ $status = 2 ] && [ "$(cat "$err")" = "elfhash: standard output: No space left on device" ] ||
    fail "dry run into /dev/full: exit $status: $(cat "$err")"
whole "$dir/lib.so" || fail "a dry run changed the file"
"$elfhash" --fix "$dir/lib.so" >/dev/full 2>"$err"
status=$?
[ $status = 3 ] || fail "fix into /dev/full: exit $status: $(cat "$err")"
named "$dir/lib.so" "No space left on device" && [ "$(wc -l <"$err")" = 1 ] ||
    fail "fix into /dev/full says: $(cat "$err")"
fixed "$dir/lib.so" || fail "fix into /dev/full: the file is not fixed"

# A tree, several workers.
mkdir "$dir/tree"
for i in $(seq 10 21); do cp "$broken" "$dir/tree/lib$i.so"; done
"$elfhash" --fix -r "$dir/tree" >/dev/full 2>"$err"
status=$?
[ $status = 3 ] || fail "tree into /dev/full: exit $status: $(cat "$err")"
count=0
for f in "$dir"/tree/*.so; do
    if fixed "$f"; then
        named "$f" "No space left on device" || fail "tree into /dev/full: $f is fixed, and not named: $(cat "$err")"
        count=$((count + 1))
    else
        whole "$f" || fail "tree into /dev/full: $f is neither"
        named "$f" "No space left on device" && fail "tree into /dev/full: $f is named, and not fixed"
    fi
done
[ "$(wc -l <"$err")" = "$count" ] || fail "tree into /dev/full: $count fixed, and says: $(cat "$err")"

# Room for K lines of report.
mkdir "$dir/six"
files=()
for i in 1 2 3 4 5 6; do files+=("$dir/six/lib$i.so"); done
cp "$broken" "${files[0]}"
"$elfhash" --fix "${files[0]}" >"$out" 2>/dev/null || fail "cannot fix a copy"
line=$(($(wc -c <"$out")))
limit=$((8 << 20))
for k in 0 1 2 3 4 5 6; do
    for f in "${files[@]}"; do cp "$broken" "$f"; done
    truncate -s $((limit - k * line - 1)) "$out"
    (trap '' XFSZ; ulimit -f $((limit / 1024)); exec "$elfhash" --fix "${files[@]}" >>"$out" 2>"$err")
    status=$?
    reported=$(tail -c +$((limit - k * line)) "$out" | grep -c ': fixed, ')
    for ((i = 0; i < 6; ++i)); do
        f=${files[i]}
        if [ $i -lt $k ]; then
            fixed "$f" && ! named "$f" "File too large" || fail "room for $k: copy $((i + 1)) not fixed and reported"
        elif [ $i = $k ]; then
            fixed "$f" && named "$f" "File too large" || fail "room for $k: copy $((i + 1)) not fixed and named: $(cat "$err")"
        elif fixed "$f"; then
            named "$f" "File too large" || fail "room for $k: copy $((i + 1)) fixed, and not named"
        else
            whole "$f" && ! named "$f" "File too large" || fail "room for $k: copy $((i + 1)) neither"
        fi
    done
    if [ $k = 6 ]; then
        [ $status = 0 ] && [ "$reported" = 6 ] || fail "room for all: exit $status, $reported reported: $(cat "$err")"
    else
        [ $status = 3 ] && [ "$reported" = "$k" ] || fail "room for $k: exit $status, $reported reported: $(cat "$err")"
    fi
done
[ -z "$(leftovers)" ] || fail "left $(leftovers)"
echo "output-faults: ok"
