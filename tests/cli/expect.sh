#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command and checks its exit status and output:
#   expect.sh [--corrupt CORRUPTER MODE IN OUT NAME] [--hostile MAKER CASE OUT]
#             [--memory-limit KIB] [--max-out BYTES] [--peak-memory FILE MIB]
#             [--out-ratio FILE N] [--max-line BYTES] [--cpu-limit SECONDS] --status N
#             [--out REGEX]... [--no-out REGEX]... [--err REGEX]... [--err-lines N]
#             -- COMMAND...
# Each --out or --err REGEX (grep -E) must match a line of its stream, no
# --no-out REGEX a line of stdout; stderr must have exactly N lines (default
# 0), stdout at most BYTES.  --corrupt first makes the broken copy OUT of IN
# (NAME is "-" for modes that need none), --hostile the crafted file OUT.
# --memory-limit runs COMMAND under that limit of address space, so that a
# command that would need more fails instead of passing slowly.
# --peak-memory: its peak resident memory (as /usr/bin/time measures it)
# is at most MIB above FILE's size (or that of the files in a directory
# FILE), the pages of FILE it maps included;
# --out-ratio: stdout has at most N bytes per byte of FILE; --max-line: no
# line of stdout is longer; --cpu-limit: COMMAND is killed past that much
# CPU time (ulimit -t), a bound on its work that a busy machine does not
# stretch.
set -u
status= err_lines=0 outs=() no_outs=() errs=() memory_limit=unlimited max_out=
peak_file= peak_mib= ratio_file= ratio= max_line= cpu_limit=unlimited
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
    --peak-memory) peak_file=$2 peak_mib=$3; shift 3 ;;
    --out-ratio) ratio_file=$2 ratio=$3; shift 3 ;;
    --max-line) max_line=$2; shift 2 ;;
    --cpu-limit) cpu_limit=$2; shift 2 ;;
    --status) status=$2; shift 2 ;;
    --out) outs+=("$2"); shift 2 ;;
    --no-out) no_outs+=("$2"); shift 2 ;;
    --err) errs+=("$2"); shift 2 ;;
    --err-lines) err_lines=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "expect.sh: bad argument $1"; exit 2 ;;
    esac
done

out=$(mktemp) err=$(mktemp) usage=$(mktemp)
trap 'rm -f "$out" "$err" "$usage"' EXIT
measure=()
[ -z "$peak_file" ] || measure=(/usr/bin/time -q -f %M -o "$usage")
(ulimit -v "$memory_limit" -t "$cpu_limit" && exec "${measure[@]}" "$@") >"$out" 2>"$err" </dev/null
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
if [ -n "$ratio_file" ]; then
    most=$((ratio * $(stat -c %s "$ratio_file")))
    [ "$size" -le "$most" ] || fail "stdout has $size bytes, more than $ratio times $ratio_file ($most)"
fi
if [ -n "$max_line" ]; then
    longest=$(wc -L <"$out")
    [ "$longest" -le "$max_line" ] || fail "a line of stdout has $longest bytes, more than $max_line"
fi
if [ -n "$peak_file" ]; then
    peak=$(tail -n 1 "$usage")
    # A directory stands for all the files in it.
    most=$(($(du -sb --apparent-size "$peak_file" | cut -f1) / 1024 + peak_mib * 1024))
    [ "$peak" -le "$most" ] 2>/dev/null ||
        fail "peak memory ${peak} KiB, more than $peak_mib MiB beyond $peak_file's size ($most KiB)"
fi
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
