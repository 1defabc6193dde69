#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds of the command over the same files, byte for byte: what a
# change that must not change the output is held to.
#   bench/compare_outputs.sh OLD_ELFHASH NEW_ELFHASH [DIR...]
# DIRs default to the machine's library directory (the one the compiler's
# libc.so.6 is in, as check_vs_readelf.sh finds it) and /usr/bin.  The list
# is the ELF files right in each DIR (files and links to them, in bytewise
# order); the modes, each in text and in JSON (--format=json):
#   check              --check LIST
#   check-stats        --check --stats LIST, and the same with -j 1
#   check -r DIR       --check -r DIR, and with -q, for each DIR
#   dump               --dump on a sample of the list: its 40 smallest and
#                      5 largest files (a dump of all is large)
#   lookup NAME        --lookup NAME LIST for each of a few names, plain,
#                      NAME@VERSION and NAME@@VERSION, one that no file
#                      defines, and all of them in one call
#   fix --dry-run      --fix --dry-run LIST, which writes nothing
# Each run's standard output, standard error and exit status are kept in a
# directory of mktemp -d and compared whole with cmp.  A mode prints one
# line, "same" or "differs" (and which of the three), and the first
# differing lines; the script exits 1 if any mode differs, and keeps the
# directory then.
#
# Nothing is normalized.  The output holds no timing, and the reports keep
# the order of the files whatever -j is, so that two runs of one binary
# print the same bytes: the old binary runs each mode twice, and where its
# two runs differ the mode says so ("the old binary differs from itself"),
# since a difference of the new one there is no sign of a change.  Both run
# in the same environment, with LC_ALL=C unless the caller sets LC_ALL (names
# print by the locale).  As root, --fix --dry-run runs as nobody where
# setpriv is found: a dry run writes nothing, but a build whose dry run
# wrongly did would otherwise write to the system's files.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_ELFHASH NEW_ELFHASH [DIR...]" >&2
    exit 2
fi
old=$1
new=$2
shift 2
for b in "$old" "$new"; do
    if [ ! -x "$b" ]; then
        echo "$0: $b is not an executable" >&2
        exit 2
    fi
done
if [ $# -gt 0 ]; then
    dirs=("$@")
else
    dirs=("$(cd "$(dirname "$(cc -print-file-name=libc.so.6)")" && pwd)" /usr/bin)
fi
export LC_ALL=${LC_ALL:-C}

# A forkless read of the magic: bash drops NUL bytes, which the magic has
# none of.
is_elf() {
    local magic
    LC_ALL=C read -r -N 4 magic <"$1" 2>/dev/null && [ "$magic" = $'\x7fELF' ]
}
files=()
for d in "${dirs[@]}"; do
    while IFS= read -r -d '' f; do
        if [ -f "$f" ] && is_elf "$f"; then
            files+=("$f")
        fi
    done < <(find "$d" -maxdepth 1 -mindepth 1 \( -type f -o -type l \) -print0 | sort -z)
done
if [ ${#files[@]} -eq 0 ]; then
    echo "$0: no ELF file in ${dirs[*]}" >&2
    exit 2
fi
# The sample dumped: smallest and largest by size, each file once.
mapfile -t sample < <(stat -L -c '%s %n' "${files[@]}" | sort -n -s -k1,1 |
    awk '{ line[NR] = $0 }
         END { for (i = 1; i <= NR; i++) if (i <= 40 || i > NR - 5) print line[i] }' |
    cut -d' ' -f2- | awk '!seen[$0]++')

nobody=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # Both binaries must start as nobody, or the mode would compare two
    # failures to start.
    for b in "$old" "$new"; do
        if ! "${nobody[@]}" "$b" --version >/dev/null 2>&1; then
            echo "$0: nobody cannot run $b: --fix --dry-run runs as root" >&2
            nobody=()
            break
        fi
    done
fi

work=$(mktemp -d)
keep=0
trap '[ $keep = 1 ] || rm -rf "$work"' EXIT
echo "comparing $old (old) with $new (new): ${#files[@]} ELF files of ${dirs[*]}," \
    "${#sample[@]} dumped; outputs in $work"

differing=0
start=$SECONDS
# run PREFIX COMMAND...: COMMAND's output and status in PREFIX.out, .err
# and .status.
run() {
    local prefix=$1
    shift
    "$@" >"$prefix.out" 2>"$prefix.err"
    echo $? >"$prefix.status"
}
# Which of the three of A and B differ, or nothing.
streams_differing() {
    local s which=()
    for s in out err status; do
        cmp -s "$1.$s" "$2.$s" || which+=("$s")
    done
    echo "${which[*]}"
}
# mode NAME [PREFIX-COMMAND...] -- ARGUMENTS...: both binaries (the old one
# twice) with ARGUMENTS, in text and in JSON.
mode() {
    local name=$1
    shift
    local prefix=()
    while [ "$1" != -- ]; do
        prefix+=("$1")
        shift
    done
    shift
    local format label base which self
    for format in text json; do
        label="$name ($format)"
        base="$work/$(echo "$name-$format" | tr -c 'A-Za-z0-9_.@\n-' _)"
        local args=("$@")
        [ $format = json ] && args=(--format=json "${args[@]}")
        run "$base.old" "${prefix[@]}" "$old" "${args[@]}"
        run "$base.old2" "${prefix[@]}" "$old" "${args[@]}"
        run "$base.new" "${prefix[@]}" "$new" "${args[@]}"
        self=$(streams_differing "$base.old" "$base.old2")
        which=$(streams_differing "$base.old" "$base.new")
        if [ -n "$self" ]; then
            echo "$label: the old binary differs from itself ($self): no comparison"
            differing=1
        elif [ -z "$which" ]; then
            echo "$label: same (status $(cat "$base.old.status")," \
                "$(wc -c <"$base.old.out") bytes out, $(wc -c <"$base.old.err") bytes err)"
        else
            echo "$label: differs ($which)"
            differing=1
            local s
            for s in $which; do
                echo "--- $s: first differences, old < > new"
                diff "$base.old.$s" "$base.new.$s" | head -n 12
            done
        fi
    done
}

mode check -- --check "${files[@]}"
mode check-stats -- --check --stats "${files[@]}"
mode "check-stats -j 1" -- --check --stats -j 1 "${files[@]}"
for d in "${dirs[@]}"; do
    mode "check -r $d" -- --check -r "$d"
    mode "check -r -q $d" -- --check -r -q "$d"
done
mode dump -- --dump "${sample[@]}"
names=(memcpy malloc memcpy@GLIBC_2.2.5 memcpy@@GLIBC_2.14 _ZdlPv elfhash_compare_defined_nowhere)
all=()
for n in "${names[@]}"; do
    mode "lookup $n" -- --lookup "$n" "${files[@]}"
    all+=(--lookup "$n")
done
mode "lookup all at once" -- "${all[@]}" "${files[@]}"
mode "fix --dry-run" "${nobody[@]}" -- --fix --dry-run "${files[@]}"

echo "compared in $((SECONDS - start)) s"
if [ $differing = 0 ]; then
    echo "all same"
else
    keep=1
    echo "some differ: the outputs are kept in $work"
fi
exit $differing
