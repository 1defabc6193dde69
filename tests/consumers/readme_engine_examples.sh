#!/bin/bash
# SPDX-License-Identifier: MIT
# The C++ examples of the README's section on the loader's lookup, each
# compiled against the installed headers as written and run: each must be
# at most 25 lines and exit 0.
# Usage: readme_engine_examples.sh README CXX INCLUDE_DIR WORK_DIR
set -u
readme=$1 cxx=$2 include=$3 work=$4
mkdir -p "$work" || exit 1
rm -f "$work"/example_*.cpp
awk -v out="$work/example_" '
    /^## / { inside = ($0 == "## The loader'"'"'s lookup as a library") }
    inside && /^```cpp$/ { n++; file = out n ".cpp"; next }
    inside && file && /^```$/ { file = ""; next }
    file { print > file }' "$readme"
status=0 count=0
for example in "$work"/example_*.cpp; do
    [ -e "$example" ] || break
    count=$((count + 1))
    lines=$(wc -l <"$example")
    [ "$lines" -le 25 ] || { echo "FAIL: $(basename "$example") has $lines lines"; status=1; }
    "$cxx" -std=c++17 -Wall -Wextra -Werror -I"$include" "$example" -o "${example%.cpp}" ||
        { echo "FAIL: $(basename "$example") does not compile"; status=1; continue; }
    "${example%.cpp}" || { echo "FAIL: $(basename "$example") exits $?"; status=1; }
done
[ "$count" = 2 ] || { echo "FAIL: $count examples, not the in-process lookup and the builder"; exit 1; }
exit $status
