#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds `elfhash --lookup` against the system's loader:
#   lookup_agrees.sh ELFHASH ORACLE FILE QUERY...
# All the QUERYs (NAME, NAME@VERSION, NAME@@VERSION) are looked up in one
# run.  Every table a loader uses must stop at the same symbol for a query;
# the loader (dlsym, dlvsym: loader_oracle) must return that symbol's
# address, its value plus the load base (for an IFUNC, what its resolver
# returns), and must miss what the tables miss.
set -u
elfhash=$1 oracle=$2 file=$3
shift 3
fail() { echo "FAIL: $*"; failed=1; }
failed=0

args=()
for q in "$@"; do args+=(--lookup "$q"); done
report=$("$elfhash" "${args[@]}" "$file")
status=$?
echo "$report"

# "QUERY INDEX VALUE TYPE" per line of a table a loader uses, "QUERY -" for
# a miss.
answers=$(awk '
    / which no loader uses\): / { next }
    {
        if (!match($0, /: "[^"]*": hash /)) next
        query = substr($0, RSTART + 3, RLENGTH - 11)
        if (match($0, /: found symbol [0-9]+ [^ ]+ \(value 0x[0-9a-f]+, size [0-9]+, [A-Z0-9 ]+ [A-Z]+, /)) {
            split(substr($0, RSTART, RLENGTH), f, /[ (),]+/)
            print query, f[4], f[7], f[11]
        } else {
            print query, "-"
        }
    }' <<<"$report")

queries=() expected=() missed=0
for q in "$@"; do
    mine=$(awk -v q="$q" '$1 == q { $1 = ""; print substr($0, 2) }' <<<"$answers" | sort -u)
    [ -n "$mine" ] || { fail "no line for $q"; continue; }
    [ "$(wc -l <<<"$mine")" = 1 ] || { fail "the tables disagree on $q: $mine"; continue; }
    read -r index value type <<<"$mine"
    if [ "$index" = - ]; then
        queries+=("$q") expected+=("-") missed=1
    else
        ifunc=
        [ "$type" = IFUNC ] && ifunc=:ifunc
        queries+=("$q=$value$ifunc") expected+=("same")
    fi
done
loader=$(printf '%s\n' "${queries[@]}" | "$oracle" "$file") || fail "the loader cannot open $file"
echo "--- the loader:"
echo "$loader"
k=0
while read -r query answer; do
    [ "$answer" = "${expected[$k]}" ] || fail "$query: the loader answers $answer, --lookup ${expected[$k]}"
    k=$((k + 1))
done <<<"$loader"
[ "$k" = "${#queries[@]}" ] || fail "the loader answered $k of ${#queries[@]} queries"
[ "$status" = "$missed" ] || fail "exit status $status, with misses: $missed"
[ $failed = 0 ] && echo "the loader agrees on $# queries"
exit $failed
