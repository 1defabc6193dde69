#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash --check --stats against readelf -I (which prints the chain
# lengths of both kinds of hash table but checks neither), in paired runs:
#  1. on the largest shared library of the machine's library directory (or
#     FILE), RUNS pairs;
#  2. on all of its shared libraries at once, one call of each command on
#     the same list, MANY_RUNS pairs: what a check of a whole system costs;
#  3. the same on one processor, both commands pinned to it (where taskset
#     is found): the command's one worker, without the threads' cost to
#     each other, which on a virtual machine varies most with its load;
#  4. the one file of case 1 on that processor, RUNS pairs: its check
#     without threads of its own.
#   bench/check_vs_readelf.sh [ELFHASH [FILE [RUNS [MANY_RUNS]]]]
# Each case prints the medians and the ratios elfhash / readelf of the wall
# time, of the CPU time (user and system, all threads) and of peak memory.
# ELFHASH defaults to build/dev/tools/elfhash; paired_runs is looked for
# beside the benchmarks of the same build tree.  A benchmark, not a test:
# it prints the ratios and judges nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
elfhash=${1:-build/dev/tools/elfhash}
runs=${3:-21}
many_runs=${4:-11}
paired_runs=$(dirname "$elfhash")/../bench/paired_runs
libdir=$(cd "$(dirname "$(cc -print-file-name=libc.so.6)")" && pwd)

# The directory's shared libraries: the names *.so*, files and links to
# them, as a build or a CI job names them; ELF ones only (some libfoo.so are
# linker scripts).
libraries=()
while IFS= read -r -d '' f; do
    if [ -f "$f" ] && [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; then
        libraries+=("$f")
    fi
done < <(find "$libdir" -maxdepth 1 -name '*.so*' \( -type f -o -type l \) -print0 | sort -z)

if [ -n "${2:-}" ]; then
    file=$2
else
    file=$(stat -c '%s %n' "${libraries[@]}" | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
echo "== one file: $file ($(stat -c %s "$file") bytes)"
"$elfhash" --check "$file"
echo "A: $elfhash --check --stats; B: readelf -I"
"$paired_runs" "$runs" -- "$elfhash" --check --stats "$file" -- readelf -I "$file"

echo
echo "== all the shared libraries of $libdir: ${#libraries[@]} files," \
    "$(du -cb "${libraries[@]}" | tail -n 1 | cut -f1) bytes"
status=0
"$elfhash" --check -q "${libraries[@]}" || status=$?
echo "elfhash --check -q: exit status $status"
echo "A: $elfhash --check --stats FILES; B: readelf -I FILES"
"$paired_runs" "$many_runs" -- "$elfhash" --check --stats "${libraries[@]}" -- readelf -I "${libraries[@]}"

if command -v taskset >/dev/null; then
    # The last of the processors the run may use.
    processor=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
    echo
    echo "== the same on processor $processor alone"
    echo "A: taskset -c $processor $elfhash --check --stats FILES; B: taskset -c $processor readelf -I FILES"
    "$paired_runs" "$many_runs" -- taskset -c "$processor" "$elfhash" --check --stats "${libraries[@]}" \
        -- taskset -c "$processor" readelf -I "${libraries[@]}"

    echo
    echo "== one file: $file on processor $processor alone"
    echo "A: taskset -c $processor $elfhash --check --stats; B: taskset -c $processor readelf -I"
    "$paired_runs" "$runs" -- taskset -c "$processor" "$elfhash" --check --stats "$file" \
        -- taskset -c "$processor" readelf -I "$file"
fi
