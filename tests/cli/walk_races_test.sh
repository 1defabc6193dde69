#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Walks (-r) that meet what a tree can throw at them: a path longer than
# the system takes, a directory that cannot be searched, and entries that
# another process swaps between their listing and their check: a file for a
# FIFO, a directory for a link out of the tree.  The swaps are made by
# walk_race.so, preloaded, at the first open of the entry: no sleep, no
# luck.  Each must end at once, with the entry reported, never skipped,
# followed or waited on.
#   walk_races_test.sh ELFHASH WALK_RACE_SO FIXTURES WORK_DIR CORRUPT_ELF
set -u
elfhash=$1 shim=$2 fixtures=$3 work=$4 corrupt=$5
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$work"
mkdir -p "$work"
# run ARGS...: sets status, out, err; a run that waits is killed, and says so.
run() {
    out=$(timeout 20 env "${race[@]}" "$elfhash" "$@" 2>"$work/err" </dev/null)
    status=$?
    err=$(cat "$work/err")
    [ "$status" != 124 ] || fail "elfhash $*: still waiting after 20 s"
}
race=()
summary() { grep -E "^elfhash: [0-9]+ files?, " <<<"$err"; }

# A tree deeper than PATH_MAX: the unsound file at its bottom is checked.
t=$work/long
mkdir -p "$t"
(
    cd "$t" || exit 1
    segment=$(printf 'd%.0s' $(seq 250))
    for _ in $(seq 20); do
        mkdir "$segment" && cd "$segment" || exit 1
    done
    "$corrupt" move "$fixtures/bfd-names.so" moved.so a
) || fail "could not make the deep tree"
run --check -r "$t"
[ "$status" = 1 ] || fail "a path of $(( ${#t} + 20 * 251 + 9 )) bytes: exit status $status, stderr '${err:0:300}'"
grep -Eq "/moved\.so: section [0-9]+ .*: 1 unreachable$" <<<"$out" ||
    fail "a path past PATH_MAX: the unsound file is not reported"

# A directory that cannot be searched: a message, and a file unusable.
t=$work/locked-tree
mkdir -p "$t/locked"
"$corrupt" move "$fixtures/bfd-names.so" "$t/locked/moved.so" a || fail "corrupt_elf move"
cp "$fixtures/bfd-names.so" "$t/good.so"
race=(ELFHASH_RACE_NAME=locked ELFHASH_RACE_DO=fail:13 LD_PRELOAD="$shim")
run --check -r "$t"
race=()
[ "$status" = 2 ] || fail "an unsearchable directory: exit status $status"
grep -q "^elfhash: $t/locked: Permission denied$" <<<"$err" || fail "an unsearchable directory: stderr '$err'"
grep -q ", 1 file unusable, " <<<"$(summary)" || fail "an unsearchable directory: summary '$(summary)'"
grep -q "good\.so: .*: sound$" <<<"$out" || fail "an unsearchable directory: the rest is not checked"
# An entry that cannot be examined at all is the same.
race=(ELFHASH_RACE_NAME=good.so ELFHASH_RACE_DO=fail:13 LD_PRELOAD="$shim")
run --check -r "$t/."
race=()
grep -q "^elfhash: $t/\./good\.so: Permission denied$" <<<"$err" || fail "an entry that cannot be examined: stderr '$err'"

# A file swapped for a FIFO after its listing: refused at once.
t=$work/fifo-tree
mkdir -p "$t"
cp "$fixtures/bfd-names.so" "$t/a.so"
cp "$fixtures/bfd-names.so" "$t/swapped.so"
cp "$fixtures/gold-names.so" "$t/z.so"
race=(ELFHASH_RACE_NAME=swapped.so ELFHASH_RACE_DO=fifo LD_PRELOAD="$shim")
run --check -r "$t"
race=()
[ -p "$t/swapped.so" ] || fail "the shim did not swap in the FIFO"
[ "$status" = 2 ] || fail "a FIFO swapped in: exit status $status"
grep -q "^elfhash: $t/swapped\.so: is no longer the regular file listed$" <<<"$err" ||
    fail "a FIFO swapped in: stderr '$err'"
[ "$(grep -c ": sound$" <<<"$out")" = 2 ] || fail "a FIFO swapped in: the other files: '$out'"

# A directory swapped for a link to outside the tree: not followed.
t=$work/link-tree
mkdir -p "$t/sub" "$work/outside"
cp "$fixtures/bfd-names.so" "$t/sub/inner.so"
"$corrupt" move "$fixtures/bfd-names.so" "$work/outside/evil.so" a || fail "corrupt_elf move"
race=(ELFHASH_RACE_NAME=sub ELFHASH_RACE_DO=link:"$work/outside" LD_PRELOAD="$shim")
run --check -r "$t"
race=()
[ -L "$t/sub" ] || fail "the shim did not swap in the link"
[ "$status" = 2 ] || fail "a link swapped in: exit status $status"
! grep -q "evil" <<<"$out$err" || fail "a link swapped in: the walk left the tree: '$out$err'"
grep -q "^elfhash: $t/sub: is no longer the directory listed: a link or a file took its place$" <<<"$err" ||
    fail "a link swapped in: stderr '$err'"

[ $failed = 0 ] && echo "walk races: ok"
exit $failed
