#!/usr/bin/env bash
# elfhash --check --stats FILE: the chart must account for every bucket, and
# its longest chain must be the one the summary line names.
#   stats_test.sh ELFHASH FILE
set -u
out=$("$1" --check --stats "$2") || { echo "FAIL: exit status $?"; exit 1; }
echo "$out"
summary=$(head -n 1 <<<"$out")
buckets=$(sed -E 's/.* ([0-9]+) buckets,.*/\1/' <<<"$summary")
longest=$(sed -E 's/.*longest chain ([0-9]+):.*/\1/' <<<"$summary")
read -r total last < <(awk '/^ +[0-9]+ +[0-9]+ / { t += $2; if ($2 > 0) l = $1 } END { print t, l }' <<<"$out")
[ "$total" = "$buckets" ] || { echo "FAIL: the chart counts $total buckets, the summary $buckets"; exit 1; }
[ "$last" = "$longest" ] || { echo "FAIL: the chart's longest chain is $last, the summary's $longest"; exit 1; }
