#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a CI job's walk meets, on the trees make_walk_trees.sh makes: split
# debug files, paths it is told to leave out, and trees with no ELF file or
# one, whose summary must still come, in text and in JSON.
#   walk_test.sh ELFHASH FIXTURES WORK_DIR
set -u
elfhash=$1 fixtures=$2 work=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

t=$work/tree
bash "$(dirname "$0")/make_walk_trees.sh" "$fixtures" "$work" || { echo "FAIL: cannot make the trees"; exit 1; }

# run ARGS...: sets status, out, err
run() {
    out=$("$elfhash" "$@" 2>"$work/err" </dev/null)
    status=$?
    err=$(cat "$work/err")
}
sum() { # FILES TABLES SOUND WITHOUT SKIPPED DEBUG
    local s="elfhash: $1, $2: $3 sound, 0 unsound, 0 files unusable, $4 without a hash table, $5 skipped (not ELF)"
    [ -z "${6:-}" ] || s+=", $6"
    echo "$s"
}

# Debug files are counted apart, as files that are not ELF are.
run --check -r "$t"
[ "$status" = 0 ] || fail "-r with debug files: exit status $status, stderr '$err'"
[ "$err" = "$(sum "2 files" "3 tables" 3 0 0 "2 debug files")" ] || fail "-r with debug files: stderr '$err'"
! grep -q "debug" <<<"${out//$work/}" || fail "-r with debug files: a debug file is reported: $out"

# Named on the command line, a debug file says what it is, and is no error.
run --check "$t/keep/lib.so.debug"
[ "$status:$err" = "0:" ] || fail "a debug file named: exit status $status, stderr '$err'"
[ "$out" = "$t/keep/lib.so.debug: a debug file, with nothing a loader reads: not checked" ] ||
    fail "a debug file named: stdout '$out'"
run --check -q "$t/keep/lib.so.debug"
[ "$status:$out:$err" = "0::" ] || fail "a debug file named, -q: '$status:$out:$err'"

# --exclude: a directory and all below it, or files by a part of their path.
run --check -r --exclude=build "$t"
[ "$status" = 0 ] || fail "--exclude=build: exit status $status"
[ "$err" = "$(sum "1 file" "2 tables" 2 0 0 "1 debug file")" ] || fail "--exclude=build: stderr '$err'"
! grep -q "^$t/build/" <<<"$out" || fail "--exclude=build: a file below build/ is reported: $out"
run --check -r --exclude '*.debug' --exclude=keep/lib.so "$t"
[ "$err" = "$(sum "1 file" "1 table" 1 0 0)" ] || fail "--exclude twice: stderr '$err'"
grep -q "^$t/build/cxx.so: " <<<"$out" || fail "--exclude twice: build/cxx.so not reported: $out"

# A walk of no ELF file, or of one, still ends in its summary.
run --check -r "$work/empty"
[ "$status:$out" = "0:" ] || fail "a walk of no ELF file: '$status:$out'"
[ "$err" = "$(sum "0 files" "0 tables" 0 0 1)" ] || fail "a walk of no ELF file: stderr '$err'"
run --check -q -r "$work/one"
[ "$status:$out" = "0:" ] || fail "a quiet walk of one file: '$status:$out'"
[ "$err" = "$(sum "1 file" "1 table" 1 0 0)" ] || fail "a quiet walk of one file: stderr '$err'"
for dir in "$work/empty" "$work/one"; do
    run --check --format=json -r "$dir"
    last=$(tail -n 1 <<<"$out")
    grep -q '^{"type":"summary",' <<<"$last" || fail "JSON walk of $dir: the last line is '$last'"
    grep -Eq '^\{"type":"header","schema":3,"version":"[^"]+","mode":"check"\}$' <<<"$(head -n 1 <<<"$out")" ||
        fail "JSON walk of $dir: no header"
done
grep -q '"files":1,' <<<"$last" || fail "JSON walk of one file: '$last'"
# What the walk of no ELF file skips is an object each, with its reason.
run --check --format=json -r "$work/empty"
grep -q '^{"type":"skipped","file":"[^"]*","reason":"not_elf"}$' <<<"$out" ||
    fail "JSON walk of no ELF file: no skipped object in '$out'"

[ $failed = 0 ] && echo "walk: ok"
exit $failed
