#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash -r on the tree make_tree.sh makes, then on trees with an unsound
# and a malformed file.
#   tree_test.sh ELFHASH FIXTURES WORK_DIR CORRUPT_ELF
set -u
elfhash=$1 fixtures=$2 work=$3 corrupt=$4
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$work"
t=$work/tree
mkdir -p "$work/unsound" "$work/malformed"
bash "$(dirname "$0")/make_tree.sh" "$fixtures" "$t" || { echo "FAIL: cannot make the tree"; exit 1; }

# Bytewise order: capitals first, "lib.so" before "libc.so"; the link to
# lib.so and everything through dir-link are not reported.
order="$t/Upper.so $t/lib.so $t/obj.o $t/sub/copy.so"
for i in $(seq 10 30); do
    order+=" $t/sub/many-$i.so"
done
summary="elfhash: 25 files, 24 tables: 24 sound, 0 unsound, 0 files unusable, 1 without a hash table, 3 skipped (not ELF), 1 archive"

# run ARGS...: sets status, out, err
run() {
    out=$("$elfhash" "$@" 2>"$work/err" </dev/null)
    status=$?
    err=$(cat "$work/err")
}
files_of() { sed -E 's/: (section [0-9]+|no hash table).*//' <<<"$out" | tr '\n' ' ' | sed 's/ $//'; }

run --check -r "$t"
[ "$status" = 0 ] || fail "-r: exit status $status"
[ "$(files_of)" = "$order" ] || fail "-r: files reported in the order '$(files_of)', expected '$order'"
[ "$err" = "$summary" ] || fail "-r: stderr '$err', expected '$summary'"
! grep -q "link" <<<"$out" || fail "-r: a link was reported: $(grep -m 1 link <<<"$out")"

run --check -r "$t/"
[ "$(files_of)" = "$order" ] || fail "-r DIR/: files reported as '$(files_of)'"

# Quiet, a walk says nothing but how many files it checked.
run --check -q -r "$t"
[ "$status:$out:$err" = "0::$summary" ] || fail "-q -r on a sound tree: exit status $status, stdout '$out', stderr '$err'"

run --lookup printf -r "$t"
[ "$status" = 1 ] || fail "--lookup -r: exit status $status, expected 1 (obj.o has no table)"
want="elfhash: 25 files, 24 tables, 24 lookups: 24 found, 0 missed, 0 files unusable, 1 without a hash table, 3 skipped (not ELF), 1 archive"
[ "$err" = "$want" ] || fail "--lookup -r: stderr '$err', expected '$want'"

# Once per file: its first name in the output is the one reported.
run --check "$t/zz-link.so" -r "$t"
[ "$(files_of)" = "$t/zz-link.so ${order/ $t\/lib.so/}" ] || fail "a link before the tree: files '$(files_of)'"
run --check "$t/lib.so" "$t/zz-link.so" "$t/lib.so"
[ "$(files_of)" = "$t/lib.so" ] || fail "one file named three times: files '$(files_of)'"
[ "$err" = "" ] || fail "one file named three times: stderr '$err' (one file, no summary)"

# Named on the command line, a file that is not ELF is an error, -r or not;
# an archive is said what it holds, and counted apart.
run --lookup x -r "$t/libx.a"
[ "$status" = 0 ] && [ "$out" = "$t/libx.a: an ar archive of 1 member, 1 of them ELF, with nothing a loader reads: not checked" ] ||
    fail "an archive named: exit status $status, stdout '$out'"
for args in "--check $t/notes.txt" "--check -r $t/libc.so"; do
    # shellcheck disable=SC2086 # the words of args are the arguments
    run $args
    [ "$status" = 2 ] || fail "elfhash $args: exit status $status"
    grep -Eq "^elfhash: .*: not an ELF file$" <<<"$err" || fail "elfhash $args: stderr '$err'"
done

# An unsound file makes the walk's status 1, and -q prints it and the summary.
cp "$fixtures/bfd-names.so" "$work/unsound/good.so"
"$corrupt" move "$fixtures/bfd-names.so" "$work/unsound/moved.so" a || fail "corrupt_elf move"
printf 'INPUT ( good.so )\n' >"$work/unsound/script.so"
run --check -q -r "$work/unsound"
[ "$status" = 1 ] || fail "-q -r unsound: exit status $status"
grep -Eq "^$work/unsound/moved\.so: section [0-9]+ .*: 1 unreachable$" <<<"$out" || fail "-q -r unsound: stdout '$out'"
! grep -q "good\.so" <<<"$out" || fail "-q -r unsound: the sound file is reported"
want="elfhash: 2 files, 2 tables: 1 sound, 1 unsound, 0 files unusable, 0 without a hash table, 1 skipped (not ELF)"
[ "$err" = "$want" ] || fail "-q -r unsound: stderr '$err', expected '$want'"

# A file that starts as ELF files do but is cut short is not skipped: exit 2.
cp "$fixtures/bfd-names.so" "$work/malformed/good.so"
head -c 20 "$fixtures/bfd-names.so" >"$work/malformed/cut.so"
run --check -r "$work/malformed"
[ "$status" = 2 ] || fail "-r malformed: exit status $status"
grep -Eq "^elfhash: $work/malformed/cut\.so: truncated ELF header" <<<"$err" || fail "-r malformed: stderr '$err'"
grep -Eq "^elfhash: 2 files, 1 table: 1 sound, 0 unsound, 1 file unusable, 0 without a hash table, 0 skipped \(not ELF\)$" <<<"$err" ||
    fail "-r malformed: no summary in '$err'"

[ $failed = 0 ] && echo "tree: ok"
exit $failed
