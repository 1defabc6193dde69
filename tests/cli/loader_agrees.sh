#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the verdict of `elfhash --check` on a broken copy against the
# system's loader on the same file:
#   loader_agrees.sh [--qemu QEMU SYSROOT] ELFHASH ORACLE CORRUPT_ELF MODE NAME FIXTURE COPY [strip]
# The copy is FIXTURE broken by `corrupt_elf MODE` (MODE "-": left whole),
# then with "strip" its section headers removed by llvm-objcopy.  ORACLE
# (loader_oracle) asks the loader for every name FIXTURE defines.  The names
# it misses must be exactly those --check lists unreachable through the
# table the loader searches, the GNU one where there is one, else the SysV
# one; and --check must exit 0 exactly when the loader misses none.  With
# --qemu, FIXTURE and ORACLE are another architecture's, and the oracle runs
# under that architecture's own loader: `QEMU -L SYSROOT ORACLE`.
set -u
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
names=$(nm -D --defined-only --without-symbol-versions --format=just-symbols "$fixture" |
    "$elfhash" | cut -c10-)
[ -n "$names" ] || fail "$fixture defines no names"
answers=$("${run[@]+"${run[@]}"}" "$oracle" "$copy" <<<"$names") || fail "the loader cannot open $copy"
[ "$(wc -l <<<"$answers")" = "$(wc -l <<<"$names")" ] || fail "the oracle answers some names only"
missed=$(awk '$NF == "-" { print $1 }' <<<"$answers" | sort)

report=$("$elfhash" --check "$copy")
status=$?
unreachable=$(awk '
    /^  unreachable: / {
        if (kind != "") {
            name = $0
            sub(/^  unreachable: symbol [0-9]+ "/, "", name)
            sub(/" \(hash [0-9a-f]+, bucket [0-9]+\): .*$/, "", name)
            sub(/@.*$/, "", name) # the version, as nm -D writes it
            print kind, name
        }
        next
    }
    / symbols? checked, / {
        if ($0 ~ /which no loader uses/) kind = ""
        else if ($0 ~ /(DT_GNU_HASH at 0x[0-9a-f]+|, GNU\)): /) { kind = "gnu"; gnu = 1 }
        else kind = "sysv"
        next
    }
    END { print "searched", gnu ? "gnu" : "sysv" }' <<<"$report")
searched=$(sed -n 's/^searched //p' <<<"$unreachable")
found=$(sed -n "s/^$searched //p" <<<"$unreachable" | sort)

echo "$report"
echo "--- the loader misses:"
echo "$missed"
[ "$found" = "$missed" ] || fail "--check finds unreachable through the $searched table: '$found'"
if [ -z "$missed" ]; then
    [ "$status" = 0 ] || fail "the loader finds every name, --check exits $status"
else
    [ "$status" = 1 ] || fail "the loader misses names, --check exits $status"
fi
echo "agrees: status $status"
