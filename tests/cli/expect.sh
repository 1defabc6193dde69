#!/usr/bin/env bash
# Runs a command and checks its exit status and output:
#   expect.sh [--corrupt CORRUPTER MODE IN OUT NAME] --status N
#             [--out REGEX]... [--err REGEX]... [--err-lines N] -- COMMAND...
# Each REGEX (grep -E) must match a line of its stream; stderr must have
# exactly N lines (default 0).  --corrupt first makes the broken copy OUT of
# IN (NAME is "-" for the modes other than "move").
set -u
status= err_lines=0 outs=() errs=()
while [ $# -gt 0 ]; do
    case $1 in
    --corrupt)
        "$2" "$3" "$4" "$5" "$6" || { echo "FAIL: could not make the $3 copy of $4"; exit 1; }
        shift 6 ;;
    --status) status=$2; shift 2 ;;
    --out) outs+=("$2"); shift 2 ;;
    --err) errs+=("$2"); shift 2 ;;
    --err-lines) err_lines=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "expect.sh: bad argument $1"; exit 2 ;;
    esac
done

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$@" >"$out" 2>"$err" </dev/null
got=$?

failed=0
fail() { echo "FAIL: $*"; failed=1; }
[ "$got" = "$status" ] || fail "exit status $got, expected $status"
for re in "${outs[@]+"${outs[@]}"}"; do
    grep -Eq -- "$re" "$out" || fail "no line of stdout matches: $re"
done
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
