#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# No line of the C and C++ sources is wider than .clang-format's limit, so
# that the code reads in a side-by-side diff:
#   line_width_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
limit=$(sed -n 's/^ColumnLimit: *//p' .clang-format)
[ -n "$limit" ] || { echo "no ColumnLimit in .clang-format" >&2; exit 1; }
status=0
while IFS= read -r -d '' f; do
    awk -v limit="$limit" -v f="$f" 'length > limit { print f ":" FNR ": " length " columns"; bad = 1 }
        END { exit bad }' "$f" || status=1
done < <(find include src tools tests fuzz bench -name '*.[ch]' -print0 -o -name '*.[ch]pp' -print0)
exit $status
