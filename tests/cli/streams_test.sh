#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash on input that is not a plain file, and on output that cannot be
# written:
#   streams_test.sh ELFHASH FIXTURE WORK_DIR MEMORY_LIMIT_KIB|unlimited
set -u
elfhash=$1 fixture=$2 work=$3 limit=$4
mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# expect STATUS STDERR_REGEX COMMAND...: under the memory limit.
expect() {
    local status=$1 err_re=$2 got err
    shift 2
    err=$( (ulimit -v "$limit" && exec "$@") 2>&1 >/dev/null)
    got=$?
    [ "$got" = "$status" ] || fail "$*: exit status $got, expected $status"
    if [ -n "$err_re" ]; then
        grep -Eq -- "$err_re" <<<"$err" || fail "$*: stderr '$err' does not match $err_re"
    fi
}

# Standard input checks as the file itself does, and is named "-".
want=$("$elfhash" --check "$fixture" | sed "s|^$fixture:|-:|")
got=$("$elfhash" --check - <"$fixture")
[ "$want" = "$got" ] || fail "standard input gave '$got', the file '$want'"
got=$(cat "$fixture" | "$elfhash" --check -)
[ "$want" = "$got" ] || fail "a pipe gave '$got', the file '$want'"

# Endless or huge input: refused at once when it is not ELF, and at 256 MiB
# when it is.
expect 2 "^elfhash: /dev/zero: not an ELF file$" "$elfhash" --check /dev/zero
truncate -s 8G "$work/sparse"
expect 2 "^elfhash: .*/sparse: not an ELF file$" "$elfhash" --check "$work/sparse"
expect 2 "^elfhash: standard input: more than 256 MiB from a pipe or device" \
    bash -c 'cat "$1" /dev/zero | "$2" --check -' - "$fixture" "$elfhash"
# A huge file that is ELF is mapped, not read: only what the check needs is.
cp "$fixture" "$work/huge.so"
truncate -s 8G "$work/huge.so"
"$elfhash" --check "$work/huge.so" | grep -q ": sound$" || fail "an 8 GiB fixture is not sound"
# Memory that runs out is a message and exit 2, not an abort: in 256 MiB of
# address space the same file cannot even be mapped.
if [ "$limit" != unlimited ]; then
    err=$( (ulimit -v 262144 && exec "$elfhash" --check "$work/huge.so") 2>&1 >/dev/null)
    got=$?
    [ "$got" = 2 ] || fail "out of memory: exit status $got"
    grep -Eq "^elfhash: .*/huge\.so: out of memory$" <<<"$err" || fail "out of memory: stderr '$err'"
fi
rm -f "$work/sparse" "$work/huge.so"

# A full disk: exit 2 and a message, in every mode.
for args in "--check $fixture" "--lookup printf $fixture" "abc" "--help"; do
    # shellcheck disable=SC2086 # the words of args are the arguments
    err=$("$elfhash" $args 2>&1 >/dev/full)
    got=$?
    [ "$got" = 2 ] || fail "elfhash $args >/dev/full: exit status $got"
    grep -Eq "^elfhash: standard output: No space left on device$" <<<"$err" ||
        fail "elfhash $args >/dev/full: stderr '$err'"
done

# Closed standard descriptors.  A file opened later never takes their
# numbers: with standard input closed, "-" is an error, not a second
# reading of the file before it; with standard output closed, output is a
# write error; with standard error closed, the status still tells.
# closed DESCRIPTORS STATUS STDOUT STDERR ARGS...: elfhash ARGS with those
# closed gives that status and exactly that output ("" for none).
closed() {
    local fds=$1 status=$2 want_out=$3 want_err=$4 got out err
    shift 4
    out= && : >"$work/err"
    case $fds in
    0) out=$("$elfhash" "$@" 2>"$work/err" <&-) ;;
    1) "$elfhash" "$@" 2>"$work/err" >&- ;;
    2) out=$("$elfhash" "$@" 2>&-) ;;
    012) "$elfhash" "$@" <&- >&- 2>&- ;;
    esac
    got=$?
    err=$(cat "$work/err")
    [ "$got" = "$status" ] || fail "elfhash $* with $fds closed: exit status $got, expected $status"
    [ "$out" = "$want_out" ] || fail "elfhash $* with $fds closed: stdout '$out', expected '$want_out'"
    [ "$err" = "$want_err" ] || fail "elfhash $* with $fds closed: stderr '$err', expected '$want_err'"
}
report=$("$elfhash" --check "$fixture")
no_input="elfhash: standard input: Bad file descriptor"
no_output="elfhash: standard output: Bad file descriptor"
# (A run of several files ends with its summary; a file named twice is
# checked once, so the file after "-" is a copy.)
summary="elfhash: 2 files, 1 table: 1 sound, 0 unsound, 1 file unusable, 0 without a hash table, 0 skipped (not ELF)"
closed 0 2 "$report" "$no_input"$'\n'"$summary" --check "$fixture" -
cp "$fixture" "$work/copy.so"
found=$("$elfhash" --lookup printf "$fixture")
found_copy=$("$elfhash" --lookup printf "$work/copy.so")
summary="elfhash: 3 files, 2 tables, 2 lookups: 2 found, 0 missed, 1 file unusable, 0 without a hash table, 0 skipped (not ELF)"
closed 0 2 "$found"$'\n'"$found_copy" "$no_input"$'\n'"$summary" --lookup printf "$fixture" - "$work/copy.so"
closed 0 2 "" "$no_input"
closed 0 2 "0006783  abc" "$no_input" abc -
closed 0 0 "0006783  abc" "" abc
closed 1 2 "" "$no_output" --check "$fixture"
closed 1 2 "" "$no_output" abc
closed 2 0 "$report" "" --check "$fixture"
closed 2 2 "" "" --check "$work/absent.so"
closed 012 2 "" "" --check "$fixture" -

[ $failed = 0 ] && echo "streams: ok"
exit $failed
