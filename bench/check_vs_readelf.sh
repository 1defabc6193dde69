#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash --check --stats against readelf -I (which prints the chain
# lengths of both kinds of hash table but checks neither), on the largest
# shared library of the machine's library directory, in paired runs:
#   bench/check_vs_readelf.sh [ELFHASH [FILE [RUNS]]]
# ELFHASH defaults to build/dev/tools/elfhash; paired_runs is looked for
# beside the benchmarks of the same build tree.  A benchmark, not a test:
# it prints the ratios and judges nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
elfhash=${1:-build/dev/tools/elfhash}
runs=${3:-21}
paired_runs=$(dirname "$elfhash")/../bench/paired_runs
if [ -n "${2:-}" ]; then
    file=$2
else
    libdir=/usr/lib/$(cc -print-multiarch)
    file=$(find "$libdir" -maxdepth 1 -name '*.so*' -type f -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
fi
echo "file: $file ($(stat -c %s "$file") bytes)"
"$elfhash" --check "$file"
echo "A: $elfhash --check --stats; B: readelf -I"
"$paired_runs" "$runs" -- "$elfhash" --check --stats "$file" -- readelf -I "$file"
