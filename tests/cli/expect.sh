#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command and checks its exit status and output:
#   expect.sh [--corrupt CORRUPTER MODE IN OUT NAME] [--hostile MAKER CASE OUT]
#             [--memory-limit KIB] [--max-out BYTES] --status N
#             [--out REGEX]... [--no-out REGEX]... [--err REGEX]... [--err-lines N]
#             -- COMMAND...
# Each --out or --err REGEX (grep -E) must match a line of its stream, no
# --no-out REGEX a line of stdout; stderr must have exactly N lines (default
# 0), stdout at most BYTES.  --corrupt first makes the broken copy OUT of IN
# (NAME is "-" for modes that need none), --hostile the crafted file OUT.
# --memory-limit runs COMMAND under that limit of address space, so that a
# command that would need more fails instead of passing slowly.
set -u
status= err_lines=0 outs=() no_outs=() errs=() memory_limit=unlimited max_out=
while [ $# -gt 0 ]; do
    case $1 in
    --corrupt)
        "$2" "$3" "$4" "$5" "$6" || { echo "FAIL: could not make the $3 copy of $4"; exit 1; }
        shift 6 ;;
    --hostile)
        "$2" "$3" "$4" || { echo "FAIL: could not make the $3 file"; exit 1; }
        shift 4 ;;
    --memory-limit) memory_limit=$2; shift 2 ;;
    --max-out) max_out=$2; shift 2 ;;
    --status) status=$2; shift 2 ;;
    --out) outs+=("$2"); shift 2 ;;
    --no-out) no_outs+=("$2"); shift 2 ;;
    --err) errs+=("$2"); shift 2 ;;
    --err-lines) err_lines=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "expect.sh: bad argument $1"; exit 2 ;;
    esac
done

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
(ulimit -v "$memory_limit" && exec "$@") >"$out" 2>"$err" </dev/null
got=$?

failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ "$got" = "$status" ] || fail "exit status $got, expected $status"
for re in "${outs[@]+"${outs[@]}"}"; do
    grep -Eq -- "$re" "$out" || fail "no line of stdout matches: $re"
done
for re in "${no_outs[@]+"${no_outs[@]}"}"; do
    ! grep -Eq -- "$re" "$out" || fail "a line of stdout matches: $re"
done
size=$(wc -c <"$out")
[ -z "$max_out" ] || [ "$size" -le "$max_out" ] || fail "stdout has $size bytes, more than $max_out"
for re in "${errs[@]+"${errs[@]}"}"; do
    grep -Eq -- "$re" "$err" || fail "no line of stderr matches: $re"
done
lines=$(wc -l <"$err")
[ "$lines" = "$err_lines" ] || fail "stderr has $lines lines, expected $err_lines"
if [ $failed != 0 ]; then
    echo "command: $*"
    echo "--- stdout"; head -n 50 "$out"
    echo "--- stderr"; head -n 20 "$err"
fi
exit $failed
