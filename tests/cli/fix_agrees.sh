#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds `elfhash --fix` to the system's loader:
#   fix_agrees.sh [--qemu QEMU SYSROOT] [--sysv] [--version V] [--queries Q...]
#                 [--refused] ELFHASH ORACLE CORRUPT_ELF MODE NAME FIXTURE COPY
# COPY is FIXTURE broken by `corrupt_elf MODE` on NAME (MODE "-": left
# whole).  ORACLE (loader_oracle) asks the loader for every name FIXTURE
# defines, and with --version for NAME@V too, or for the queries given
# (one argument, the queries apart); with --sysv it asks a copy whose
# DT_GNU_HASH is hidden, so that the loader searches the SysV table.  A
# loader that refuses the broken copy (a version it needs never found) is
# said so of before.
# Then:
#   - --fix --dry-run changes nothing, and exits 1 where --fix then changes
#     the file, else as --fix does;
#   - --fix changes bytes only inside FIXTURE's hash and version sections
#     (none at all, inode and time included, when the copy is sound), and
#     leaves no file beside it;
#   - the loader then finds every name, and --check says sound;
#   - a second --fix changes nothing.
# With --refused, --fix must refuse the copy instead: exit 1, and the copy
# unchanged, dry run or not, the loader missing what it missed.
# It prints how many queries the loader missed before and after.  With
# --qemu, FIXTURE and ORACLE are another architecture's, and the oracle runs
# under that architecture's own loader: `QEMU -L SYSROOT ORACLE`.
set -u
run=() sysv= version= refused= asked=
while [ $# -gt 0 ]; do
    case $1 in
    --qemu) run=("$2" -L "$3"); shift 3 ;;
    --sysv) sysv=1; shift ;;
    --version) version=$2; shift 2 ;;
    --queries) asked=$2; shift 2 ;;
    --refused) refused=1; shift ;;
    *) break ;;
    esac
done
elfhash=$1 oracle=$2 corrupt=$3 mode=$4 name=$5 fixture=$6 copy=$7
fail() { echo "FAIL: $*"; exit 1; }
dir=$(dirname "$copy")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$mode" = - ]; then
    cp "$fixture" "$copy" || fail "cannot copy $fixture"
else
    "$corrupt" "$mode" "$fixture" "$copy" "$name" || fail "cannot make the $mode copy"
fi
cp "$copy" "$work/before"

# The names as the command prints them, which the oracle reads back; but
# those of GNU ld's version symbols, absolute at 0, for which the loader's
# answer is a null address.
names=$(nm -D --defined-only --without-symbol-versions "$fixture" |
    awk '!($2 == "A" && $1 ~ /^0+$/) { print $3 }' | "$elfhash" | cut -c10-)
[ -n "$names" ] || fail "$fixture defines no names"
queries=$names
[ -z "$version" ] || queries+=$'\n'$(sed "s/\$/@$version/" <<<"$names")
[ -z "$asked" ] || queries=$(tr ' ' '\n' <<<"$asked")

# The queries the loader misses in a file, or "refused" when it cannot load
# it (before the fix only).
misses() {
    local loaded=$1 when=$2
    if [ -n "$sysv" ]; then
        loaded=$work/sysv.so
        "$corrupt" hide-gnu-hash "$1" "$loaded" - || fail "cannot hide DT_GNU_HASH in $1"
    fi
    local answers
    if ! answers=$("${run[@]+"${run[@]}"}" "$oracle" "$loaded" <<<"$queries" 2>"$work/oracle"); then
        [ "$when" = before ] && [ -z "$answers" ] || fail "the loader cannot open $loaded: $(cat "$work/oracle")"
        echo refused
        return
    fi
    [ "$(wc -l <<<"$answers")" = "$(wc -l <<<"$queries")" ] || fail "the oracle answers some queries only"
    awk '$NF == "-"' <<<"$answers" | wc -l
}
# Bytes, inode and modification time.
state() { echo "$(sha256sum <"$1") $(stat -c '%i %.9Y' "$1")"; }
leftovers() { find "$dir" -maxdepth 1 -name "$(basename "$copy").elfhash-*" | wc -l; }

before=$(misses "$copy" before)
start=$(state "$copy")
"$elfhash" --fix --dry-run "$copy" >"$work/dry"
dry=$?
[ "$(state "$copy")" = "$start" ] || fail "--dry-run changed the file"
"$elfhash" --fix "$copy" >"$work/fix"
status=$?
cat "$work/fix"
expected_dry=$status
[ "$(state "$copy")" = "$start" ] || expected_dry=1
[ "$dry" = "$expected_dry" ] || fail "--dry-run exits $dry, --fix $status"
if [ -n "$refused" ]; then
    [ "$status" = 1 ] || fail "--fix exits $status"
    [ "$(state "$copy")" = "$start" ] || fail "--fix changed a file it refused"
    [ "$(leftovers)" = 0 ] || fail "--fix left a file beside the copy"
    after=$(misses "$copy" before)
    [ "$after" = "$before" ] || fail "the loader missed $before queries, and $after now"
    if [ "$before" = refused ]; then
        echo "fix refused: the loader refused the file before, and after, the file unchanged"
    else
        echo "fix refused: the loader missed $before of $(wc -l <<<"$queries") queries before, $after after, the file unchanged"
    fi
    exit 0
fi
[ "$status" = 0 ] || fail "--fix exits $status"
sed 's/would be fixed/fixed/' "$work/dry" | cmp -s - "$work/fix" || fail "--dry-run says otherwise: $(cat "$work/dry")"
[ "$(leftovers)" = 0 ] || fail "--fix left a file beside the copy"
if [ "$before" = 0 ] && [ "$mode" = - ]; then
    [ "$(state "$copy")" = "$start" ] || fail "--fix rewrote a sound file"
fi

# Every byte that changed lies in a hash section of the fixture.
tables=$(readelf -SW "$fixture" | sed 's/^ *\[ *[0-9]*\]//' |
    while read -r section type address offset size rest; do
        case $section in
        .hash | .gnu.hash | .MIPS.xhash | .gnu.version_d | .gnu.version_r)
            echo $((16#$offset)) $((16#$size)) ;;
        esac
    done)
changed=$(cmp -l "$work/before" "$copy" | awk -v tables="$tables" '
    BEGIN { n = split(tables, t, /[ \n]/) }
    { at = $1 - 1; inside = 0
      for (k = 1; k < n; k += 2) if (at >= t[k] && at < t[k] + t[k + 1]) inside = 1
      if (!inside) { print "outside the tables: byte " at; exit 1 }
      ++count }
    END { print count + 0 }') || fail "$changed"

after=$(misses "$copy" after)
[ "$after" = 0 ] || fail "the loader still misses $after queries"
"$elfhash" --check "$copy" >"$work/check" || fail "--check after --fix: $(cat "$work/check")"
fixed=$(state "$copy")
"$elfhash" --fix "$copy" >"$work/again" || fail "a second --fix exits $?"
[ "$(state "$copy")" = "$fixed" ] || fail "a second --fix changed the file"
! grep -v ": sound, unchanged$" "$work/again" || fail "a second --fix finds something to fix"
if [ "$before" = refused ]; then
    before_text="the loader refused the file before, and missed"
else
    before_text="the loader missed $before of $(wc -l <<<"$queries") queries before,"
fi
echo "fix agrees: $before_text $after after, $changed bytes changed, all in the hash and version tables"
