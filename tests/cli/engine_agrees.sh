#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash::loaded_object against the system's loader, and the command, on a
# fixture whole or broken by corrupt_elf:
#   engine_agrees.sh [--qemu QEMU SYSROOT] ELFHASH LOADER_ORACLE ENGINE_ORACLE CORRUPT_ELF FIXTURE WORK MODE...
# For each MODE ("-": the fixture whole; MODE,NAME for a mode that takes a
# name), the copy is asked by both oracles
# for every name the fixture defines, plain and at its version.  Their
# answers must be the same, the engine's "present" standing for any address
# the loader gives; but where `elfhash --check` calls the copy malformed
# (exit 2), the engine may answer with an error where the loader reads what
# lies outside the tables.  Where the loader faults or hangs on a name, the
# engine must answer every name before it so, and neither fault nor hang.
set -u
export LC_ALL=C
run=()
if [ "${1:-}" = --qemu ]; then
    run=("$2" -L "$3")
    shift 3
fi
elfhash=$1 loader=$2 engine=$3 corrupt=$4 fixture=$5 work=$6
shift 6
mkdir -p "$work" || exit 1
names=$work/names
# The names as the command prints them (\xHH for bytes outside ASCII), which
# both oracles read back: each plain name once, then the versioned ones.
nm -D --defined-only "$fixture" | awk 'NF >= 3 { print $NF }' >"$names.raw"
{ sed 's/@.*//' "$names.raw" | sort -u; grep '@' "$names.raw"; } | "$elfhash" | cut -c10- >"$names"
[ -s "$names" ] || { echo "FAIL: $fixture defines no names"; exit 1; }
status=0
for mode in "$@"; do
    copy=$work/copy.so
    if [ "$mode" = - ]; then
        cp "$fixture" "$copy"
    elif ! "$corrupt" "${mode%%,*}" "$fixture" "$copy" ${mode#*,} 2>"$work/corrupt_err"; then
        # A mode of a table or entry the fixture lacks.
        echo "$mode: not made: $(cat "$work/corrupt_err")"
        continue
    fi
    # A loader's walk of a chain that loops never ends.
    timeout 10 "${run[@]+"${run[@]}"}" "$loader" "$copy" <"$names" >"$work/loader" 2>/dev/null
    loader_status=$?
    timeout 60 "${run[@]+"${run[@]}"}" "$engine" "$copy" <"$names" >"$work/engine" 2>"$work/engine_err"
    engine_status=$?
    if [ "$loader_status" = 2 ]; then
        echo "$mode: the loader cannot load the copy"
        continue
    fi
    if [ "$engine_status" != 0 ]; then
        echo "FAIL: $mode: the engine's oracle exits $engine_status"
        cat "$work/engine_err"
        status=1
        continue
    fi
    "$elfhash" --check "$copy" >/dev/null 2>&1
    malformed=$([ $? = 2 ] && echo 1 || echo 0)
    answered=$(wc -l <"$work/loader")
    differ=$(paste -d ' ' <(head -n "$answered" "$work/loader") <(head -n "$answered" "$work/engine") |
        awk -v malformed="$malformed" '{ l = $2; e = $4; if ($3 == "error") e = "error"
               if (l != e && !(e == "present" && l != "-") && !(e == "error" && malformed))
                   print $1 ": the loader " l ", the engine " $4 " " $5 " " $6 }')
    if [ -n "$differ" ]; then
        echo "FAIL: $mode: the answers differ:"
        head -20 <<<"$differ"
        status=1
    fi
    if [ "$malformed" = 1 ] && ! grep -q ' error ' "$work/engine"; then
        echo "$mode: malformed to the command; the engine meets no error on these names"
    fi
    if [ "$loader_status" = 124 ]; then
        echo "$mode: the loader hangs at $(sed -n "$((answered + 1))p" "$names"); the engine says $(sed -n "$((answered + 1))p" "$work/engine" | cut -d' ' -f2-)"
    elif [ "$loader_status" -gt 128 ]; then
        echo "$mode: the loader faults at $(sed -n "$((answered + 1))p" "$names"); the engine says $(sed -n "$((answered + 1))p" "$work/engine" | cut -d' ' -f2-)"
    fi
done
exit $status
