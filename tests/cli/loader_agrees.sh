#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the verdicts of `elfhash --check` and `elfhash --lookup` on a broken
# copy against the system's loader on the same file:
#   loader_agrees.sh [--qemu QEMU SYSROOT] ELFHASH ORACLE CORRUPT_ELF MODE NAME FIXTURE COPY [strip]
# The copy is FIXTURE broken by `corrupt_elf MODE` (MODE "-": left whole),
# then with "strip" its section headers removed by llvm-objcopy.  ORACLE
# (loader_oracle) asks the loader for every name FIXTURE defines.  The names
# it misses must be exactly those --check lists unreachable through the
# table the loader searches: the MIPS xhash one where there is one, else the
# GNU one where there is one, else the SysV one, else (the dynamic segment
# names none) those of its symbol table; --check must exit 0 exactly when
# the loader misses none (or 1, when a table other loaders use cannot be
# walked or misses symbols); and --lookup of every name must find, through that
# table, the symbol whose address the loader gives, and miss what the loader
# misses (with no table, every name).  A copy --check calls malformed (exit 2), or
# whose searched table no loader can walk, must be so to --lookup too,
# whatever the loader makes of it: the loader's misses, or the name whose
# lookup faults, are printed after "malformed: status 2".  With
# --qemu, FIXTURE and ORACLE are another architecture's, and the oracle runs
# under that architecture's own loader: `QEMU -L SYSROOT ORACLE`.
set -u
export LC_ALL=C # sort and join agree on the order of names
run=()
if [ "${1:-}" = --qemu ]; then
    run=("$2" -L "$3")
    shift 3
fi
elfhash=$1 oracle=$2 corrupt=$3 mode=$4 name=$5 fixture=$6 copy=$7 strip=${8:-}
fail() { echo "FAIL: $*"; exit 1; }

if [ "$mode" = - ]; then
    cp "$fixture" "$copy" || fail "cannot copy $fixture"
else
    "$corrupt" "$mode" "$fixture" "$copy" "$name" || fail "cannot make the $mode copy"
fi
if [ "$strip" = strip ]; then
    llvm-objcopy --strip-sections "$copy" || fail "llvm-objcopy cannot strip $copy"
fi

# The names as the command prints them, which the oracle reads back.
mapfile -t raw < <(nm -D --defined-only --without-symbol-versions --format=just-symbols "$fixture")
names=$(printf '%s\n' "${raw[@]}" | "$elfhash" | cut -c10-)
[ -n "$names" ] || fail "$fixture defines no names"
# Each answer is printed before the next lookup: one that faults (status
# 128 + SIGSEGV, or qemu's 139) stops the oracle at its name.
err=$(mktemp) loader_err=$(mktemp)
trap 'rm -f "$err" "$loader_err"' EXIT
answers=$("${run[@]+"${run[@]}"}" "$oracle" "$copy" <<<"$names" 2>"$loader_err")
loader_status=$?
answered=$(grep -c . <<<"$answers")
faulted=
if [ "$loader_status" -gt 128 ]; then
    faulted=$(sed -n "$((answered + 1))p" <<<"$names")
elif [ "$loader_status" != 0 ]; then
    cat "$loader_err"
    fail "the loader cannot open $copy"
elif [ "$answered" != "$(wc -l <<<"$names")" ]; then
    fail "the oracle answers some names only"
fi
missed=$(awk '$NF == "-" { print $1 }' <<<"$answers" | sort)
loader() {
    echo "--- the loader misses:"
    echo "$missed"
    [ -z "$faulted" ] || echo "--- the loader faults at the lookup of: $faulted"
    sed 's/^/--- the loader says: /' "$loader_err"
}
report=$("$elfhash" --check "$copy" 2>"$err")
status=$?
lookup_args=()
for n in "${raw[@]}"; do lookup_args+=(--lookup "$n"); done
lookups=$("$elfhash" "${lookup_args[@]}" "$copy" 2>>"$err")
lookup_status=$?
echo "$report"
cat "$err"

if [ "$status" = 2 ]; then
    loader
    [ "$lookup_status" = 2 ] || fail "--check calls the copy malformed, --lookup exits $lookup_status"
    # One message, of the file or of the table no loader can walk, from both.
    [ "$({ cat "$err"; grep -h ': cannot be walked: ' <<<"$report"$'\n'"$lookups"; } | sort -u | wc -l)" = 1 ] ||
        fail "--check and --lookup give other messages"
    echo "malformed: status 2"
    exit 0
fi
[ -z "$faulted" ] || { loader; fail "the loader faults, --check exits $status"; }

# "KIND LABEL" of a table's line, for the lines of --check and --lookup.
kinds='
    function kind_of(line) {
        if (line ~ /which no loader uses/) return ""
        if (line ~ /(DT_MIPS_XHASH at 0x[0-9a-f]+|, MIPS xhash\)): /) return "xhash"
        if (line ~ /(DT_GNU_HASH at 0x[0-9a-f]+|, GNU\)): /) return "gnu"
        return "sysv"
    }
    function note(k) { if (k != "") seen[k] = 1 }
    function searched() {
        return seen["none"] ? "none" : seen["xhash"] ? "xhash" : seen["gnu"] ? "gnu" : "sysv"
    }'
unreachable=$(awk "$kinds"'
    /^  unreachable: / {
        if (kind != "") {
            name = $0
            sub(/^  unreachable: symbol [0-9]+ "/, "", name)
            sub(/" \(hash [0-9a-f]+, bucket [0-9]+\): .*$/, "", name)
            sub(/": no hash table$/, "", name)
            sub(/@.*$/, "", name) # the version, as nm -D writes it
            print kind, name
        }
        next
    }
    / symbols? checked.*: the dynamic segment names no hash table, / { kind = "none"; note(kind); next }
    / symbols? checked[ ,]/ { kind = kind_of($0); note(kind); next }
    /: cannot be walked: / { k = kind_of($0); note(k); if (k != "") print "unwalkable", k; next }
    END { print "searched", searched() }' <<<"$report")
searched=$(sed -n 's/^searched //p' <<<"$unreachable")
found=$(sed -n "s/^$searched //p" <<<"$unreachable" | sort)

loader
[ "$found" = "$missed" ] || fail "--check finds unreachable through the $searched table: '$found'"
# A table the loader does not search, which other loaders use, may be one
# that no loader can walk, or that misses symbols: exit 1 for that table
# alone.
others=$(awk -v s="$searched" '$1 == "unwalkable" && $2 != s || $1 != "unwalkable" && $1 != "searched" && $1 != s' <<<"$unreachable")
if [ -z "$missed" ] && [ -n "$others" ]; then
    [ "$status" = 1 ] || fail "a table other loaders use cannot be walked, --check exits $status"
elif [ -z "$missed" ]; then
    [ "$status" = 0 ] || fail "the loader finds every name, --check exits $status"
else
    [ "$status" = 1 ] || fail "the loader misses names, --check exits $status"
fi

if [ "$searched" = none ]; then
    [ "$lookup_status" = 1 ] || fail "with no table, --lookup exits $lookup_status"
    echo "agrees: status $status"
    exit 0
fi

# "NAME VALUE" of the searched table's lookups, "-" for a miss, "*" for a
# symbol whose address is not its value (IFUNC, TLS).
answered_by_lookup=$(awk -v want="$searched" "$kinds"'
    {
        if (!match($0, /: "[^"]*": hash /)) next
        k = kind_of($0)
        if (k != want) next
        query = substr($0, RSTART + 3, RLENGTH - 11)
        if (match($0, /: found symbol [0-9]+ [^ ]+ \(value 0x[0-9a-f]+, size [0-9]+, [A-Z0-9 ]+ [A-Z]+, /)) {
            split(substr($0, RSTART, RLENGTH), f, /[ (),]+/)
            print query, (f[11] == "IFUNC" || f[11] == "TLS") ? "*" : f[7]
        } else {
            print query, "-"
        }
    }' <<<"$lookups" | sort)
expected=$(awk '{ print $1, $NF }' <<<"$answers" | sort)
compared=$(join -a 1 -a 2 -e "?" -o 0,1.2,2.2 <(echo "$expected") <(echo "$answered_by_lookup") |
    awk '$2 != $3 && !($3 == "*" && $2 != "-")')
[ -z "$compared" ] || fail "--lookup through the $searched table and the loader differ (name, loader, --lookup): $compared"
echo "agrees: status $status"
