#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# elfhash --check --stats FILE: the chart after each table's summary must
# account for every bucket of that table, and its longest chain must be the
# one the summary names.
#   stats_test.sh ELFHASH FILE
set -u
out=$("$1" --check --stats "$2") || { echo "FAIL: exit status $?"; exit 1; }
echo "$out"
awk '
    function close_table() {
        if (tables == 0) return
        if (total != buckets) { print "FAIL: table " tables ": the chart counts " total " buckets, the summary " buckets; bad = 1 }
        if (last != longest) { print "FAIL: table " tables ": the chart ends at " last ", the summary says " longest; bad = 1 }
    }
    / buckets, longest chain / {
        close_table()
        tables++
        buckets = $0; sub(/ buckets,.*/, "", buckets); sub(/.* /, "", buckets)
        longest = $0; sub(/.*longest chain /, "", longest); sub(/:.*/, "", longest)
        total = 0; last = -1
        next
    }
    /^ +[0-9]+ +[0-9]+ / { total += $2; if ($2 > 0) last = $1 }
    END { close_table(); if (!bad) print "checked " tables " tables"; exit bad }
' <<<"$out"
