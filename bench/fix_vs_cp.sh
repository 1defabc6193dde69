#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash --fix against cp of the same file, in paired runs: the largest
# shared library of the machine's library directory (or FILE), its GNU
# table broken by corrupt_elf (a bucket one symbol late), is fixed, each run
# on a fresh copy of the broken file (made before the run, untimed), and
# copied with cp; then against cp followed by sync of the copy, since a fix
# flushes what it writes and cp does not.
#   bench/fix_vs_cp.sh [ELFHASH [FILE [RUNS]]]
# ELFHASH defaults to build/dev/tools/elfhash; paired_runs and corrupt_elf
# are looked for in the same build tree.  A benchmark, not a test: it
# prints the ratios and judges nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
elfhash=${1:-build/dev/tools/elfhash}
runs=${3:-51}
build=$(dirname "$elfhash")/..
paired_runs=$build/bench/paired_runs
corrupt=$build/tests/cli/corrupt_elf
libdir=$(cd "$(dirname "$(cc -print-file-name=libc.so.6)")" && pwd)
work=$(mktemp -d "$build/fix-vs-cp.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "${2:-}" ]; then
    file=$2
else
    file=$(find "$libdir" -maxdepth 1 -name '*.so*' -type f -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
"$corrupt" gnu-bucket-late "$file" "$work/broken.so" -
echo "== $file ($(stat -c %s "$file") bytes), broken:"
cp "$work/broken.so" "$work/lib.so"
"$elfhash" --fix "$work/lib.so"
setup="cp '$work/broken.so' '$work/lib.so'"
echo "A: $elfhash --fix (a fresh broken copy each run); B: cp"
"$paired_runs" "$runs" --setup "$setup" -- "$elfhash" --fix "$work/lib.so" -- cp "$work/broken.so" "$work/copy.so"
echo "A: $elfhash --fix; B: cp, then sync of the copy"
"$paired_runs" "$runs" --setup "$setup" -- "$elfhash" --fix "$work/lib.so" -- \
    sh -c 'cp "$1" "$2" && sync "$2"' - "$work/broken.so" "$work/copy.so"
