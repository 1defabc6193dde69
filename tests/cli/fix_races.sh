#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `elfhash --fix` while another program works on the file, or a signal
# comes, at the moments that matter, made exact by fail_calls.so's
# ELFHASH_BEFORE (a command run before the Nth call of a function):
#   fix_races.sh ELFHASH FAIL_CALLS BROKEN DIR CASE
# BROKEN is a library with a table to fix; each CASE works on copies of it
# in DIR and prints "CASE: ok".  The moments: linkat (the copy is named,
# after the comparison), renameat2 (the exchange), fsync (the second: the
# directory's, after the exchange), flock (before the comparison).
set -u
elfhash=$1 shim=$2 broken=$3 dir=$4 case=$5
fail() { echo "FAIL: $case: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
f=$dir/lib.so out=$dir/.out err=$dir/.err
root=
[ "$(id -u)" = 0 ] && root=1

"$elfhash" --fix - <"$broken" >/dev/null 2>&1 # (standard input is refused)
cp "$broken" "$dir/fixed.so"
"$elfhash" --fix "$dir/fixed.so" >/dev/null || fail "cannot fix $broken"
cmp -s "$broken" "$dir/fixed.so" && fail "$broken has nothing to fix"

# before FUNCTION:N COMMAND [elfhash arguments...]: --fix of $f with
# COMMAND run before that call; its exit status, its output in $out, $err.
before() {
    local at=$1 command=$2
    shift 2
    ELFHASH_BEFORE="$at:$command" LD_PRELOAD=$shim "$elfhash" --fix "$@" "$f" >"$out" 2>"$err"
}
no_leftovers() {
    local left
    left=$(find "$dir" -name '*.elfhash-*')
    [ -z "$left" ] || fail "$1: left $left"
}
# Each file of the walk's tree broken or fixed, then broken again for the
# next round.
tree_broken_or_fixed() {
    local k
    for k in $(seq 12); do
        cmp -s "$dir/tree/lib$k.so" "$broken" || cmp -s "$dir/tree/lib$k.so" "$dir/fixed.so" ||
            fail "$1: lib$k.so is neither"
        cp "$broken" "$dir/tree/lib$k.so"
    done
}
changed() {
    [ "$1" = 2 ] && [ "$(cat "$err")" = "elfhash: $f: changed while it was being read" ] ||
        fail "$2: exit $1: $(cat "$out" "$err")"
}
# Owner, mode, links, extended attributes.
attributes() { stat -c '%u %g %a %h' "$1"; getfattr -d -m - -e hex --absolute-names "$1" | sed 1d; }

case $case in
renamed-over)
    # Another program renames a file over the name: at each moment, that
    # file keeps the name, whole, and the fix says the file changed.
    echo "another file" >"$dir/theirs"
    for at in linkat:1 renameat2:1 flock:1; do
        cp "$broken" "$f"
        cp "$dir/theirs" "$dir/new"
        before $at "mv -f $dir/new $f"
        changed $? "$at"
        cmp -s "$f" "$dir/theirs" || fail "$at: the file renamed over it is lost"
        no_leftovers "$at"
    done
    # With a SIGTERM at once: the signal's removal of the temporary name
    # spares the file that is not the run's.
    for at in linkat:1 renameat2:1; do
        cp "$broken" "$f"
        cp "$dir/theirs" "$dir/new"
        { before $at "mv -f $dir/new $f; kill -TERM \$PPID"; status=$?; } 2>/dev/null
        [ $status = 143 ] || fail "$at, SIGTERM: exit $status: $(cat "$err")"
        cmp -s "$f" "$dir/theirs" || fail "$at, SIGTERM: the file renamed over it is lost"
        no_leftovers "$at, SIGTERM"
    done
    ;;
concurrent)
    # A second --fix starts while the first holds its lock, between its
    # comparison and its exchange, and waits: the first fixes the file, the
    # second finds it replaced.
    cp "$broken" "$f"
    second="ELFHASH_BEFORE='flock:1:touch $dir/waits' LD_PRELOAD=$shim $elfhash --fix $f >$dir/second.out 2>$dir/second.err; echo \$? >$dir/second.status"
    wait_for_it="for k in \$(seq 100); do [ -e $dir/waits ] && break; sleep 0.05; done; sleep 0.05"
    before renameat2:1 "($second) & $wait_for_it"
    status=$?
    for k in $(seq 200); do [ -e "$dir/second.status" ] && break; sleep 0.05; done
    [ $status = 0 ] || fail "the first: exit $status: $(cat "$err")"
    [ "$(cat "$dir/second.status")" = 2 ] &&
        [ "$(cat "$dir/second.err")" = "elfhash: $f: changed while it was being read" ] ||
        fail "the second: exit $(cat "$dir/second.status"): $(cat "$dir/second.out" "$dir/second.err")"
    cmp -s "$f" "$dir/fixed.so" || fail "the file is not the fix"
    no_leftovers concurrent
    ;;
changed-status)
    # chmod, chown, an extended attribute, a capability, a hard link, a
    # byte written with the times put back: after the comparison (the
    # copy's naming) and at the exchange, each is kept, the fix reported
    # as a file changed.  Each change, made to a copy of its own too, says
    # what the file must be.
    changes=("chmod 0700 FILE" "setfattr -n user.elfhash -v late FILE" "ln FILE FILE.link")
    if [ -n "$root" ]; then
        changes+=("chown 65534:65534 FILE"
            "setfattr -n security.capability -v 0x0100000200040000000000000000000000000000 FILE")
    fi
    mkdir "$dir/expected"
    for at in linkat:1 renameat2:1; do
        for change in "${changes[@]}"; do
            rm -f "$f" "$f.link" "$dir/expected/"*
            cp "$broken" "$f"
            cp "$broken" "$dir/expected/lib.so"
            sh -c "${change//FILE/$dir/expected/lib.so}" || fail "cannot $change"
            before $at "${change//FILE/$f}"
            changed $? "$at: $change"
            cmp -s "$f" "$broken" || fail "$at: $change: the file is not as it was"
            [ "$(attributes "$f")" = "$(attributes "$dir/expected/lib.so")" ] ||
                fail "$at: $change: lost: $(attributes "$f")"
            no_leftovers "$at: $change"
        done
    done
    # A byte written, its times put back, after the comparison.  (At the
    # exchange, it would not be seen: the change time the write gave is
    # the exchange's by then.)
    rm -f "$f" "$f.link"
    cp "$broken" "$f"
    before linkat:1 "printf X | dd of=$f bs=1 seek=100 conv=notrunc status=none && touch -d @$(stat -c %.9Y "$f") $f"
    changed $? "a byte written"
    [ "$(cmp -l "$broken" "$f" | wc -l)" = 1 ] || fail "the byte written is lost"
    no_leftovers "a byte written"
    [ -n "$root" ] || echo "$case: not root: chown and capability not tried"
    ;;
signals)
    # A signal at each moment ends the run by that signal, and leaves the
    # file broken or fixed, and nothing beside it; with the kernel's
    # unnamed files and exchange, and without (named from the start).
    for pass in kernel plain; do
        unsupported=()
        moments="linkat:1 renameat2:1 fsync:2 flock:1"
        if [ $pass = plain ]; then
            unsupported=(ELFHASH_UNSUPPORTED=1)
            moments="fsync:1 renameat:1 fsync:2 flock:1"
        fi
        for signal in TERM INT HUP PIPE; do
            for at in $moments; do
                cp "$broken" "$f"
                # (The shell's word of the signal goes with the output.)
                {
                    env "${unsupported[@]+"${unsupported[@]}"}" ELFHASH_BEFORE="$at:kill -$signal \$PPID" \
                        LD_PRELOAD="$shim" "$elfhash" --fix "$f" >"$out" 2>"$err"
                    status=$?
                } 2>/dev/null
                [ $status = $((128 + $(kill -l $signal))) ] || fail "$pass: SIG$signal at $at: exit $status: $(cat "$err")"
                cmp -s "$f" "$broken" || cmp -s "$f" "$dir/fixed.so" || fail "$pass: SIG$signal at $at: the file is neither"
                no_leftovers "$pass: SIG$signal at $at"
            done
        done
    done
    mkdir "$dir/tree"
    for k in $(seq 12); do cp "$broken" "$dir/tree/lib$k.so"; done
    # In a walk, on several workers: the handler, on a thread of its own,
    # waits for the worker that is naming or exchanging.
    for at in linkat:3 renameat2:2 fsync:5; do
        { ELFHASH_BEFORE="$at:kill -TERM \$PPID" LD_PRELOAD="$shim" "$elfhash" --fix -r "$dir/tree" >"$out" 2>"$err"
          status=$?; } 2>/dev/null
        [ $status = 143 ] || fail "a walk, SIGTERM at $at: exit $status: $(cat "$err")"
        no_leftovers "a walk, SIGTERM at $at"
        tree_broken_or_fixed "a walk, SIGTERM at $at"
    done
    # A pipe closed for real: each file broken or fixed, nothing left.
    for round in 1 2 3 4 5; do
        "$elfhash" --fix -r "$dir/tree" 2>/dev/null | head -c 1 >/dev/null
        no_leftovers "a closed pipe, round $round"
        tree_broken_or_fixed "a closed pipe"
    done
    ;;
*)
    fail "no such case"
    ;;
esac
echo "$case: ok"
