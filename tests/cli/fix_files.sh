#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `elfhash --fix` does to the file it replaces, and to those it must
# not replace:
#   fix_files.sh ELFHASH CORRUPT_ELF BROKEN DIR CASE
# BROKEN is a library with a SysV table to fix; each CASE works on copies of
# it in DIR (made anew), some broken further by CORRUPT_ELF, and prints
# "CASE: ok".  Some cases need root (to give
# a file another owner, a capability, or to run as another user); without
# it they check what they can, and say so.
set -u
elfhash=$1 corrupt=$2 broken=$3 dir=$4 case=$5
fail() { echo "FAIL: $case: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
out=$dir/.out err=$dir/.err
root=
[ "$(id -u)" = 0 ] && root=1

# fix [elfhash arguments...]: its exit status, with its output in $out and $err.
fix() { "$elfhash" --fix "$@" >"$out" 2>"$err"; }
# Bytes, inode and modification time.
state() { echo "$(sha256sum <"$1") $(stat -c '%i %.9Y' "$1")"; }
sound() { "$elfhash" --check -q "$1" >/dev/null; }
# No file beside the copies but theirs.
no_leftovers() {
    local left
    left=$(find "$dir" -name '*.elfhash-*')
    [ -z "$left" ] || fail "left $left"
}
# refused STATUS MESSAGE FILE...: --fix of the first FILE exits STATUS with
# that one message, and no FILE changes.
refused() {
    local status=$1 message=$2 f before=()
    shift 2
    for f in "$@"; do before+=("$(state "$f")"); done
    fix "$1"
    local got=$?
    [ $got = "$status" ] || fail "exit $got: $(cat "$out" "$err")"
    [ "$(cat "$err")" = "elfhash: $1: $message" ] || fail "says: $(cat "$err")"
    local k=0
    for f in "$@"; do
        [ "$(state "$f")" = "${before[k]}" ] || fail "$f changed"
        k=$((k + 1))
    done
    no_leftovers
}

case $case in
attributes)
    # Mode with the set-user-ID and set-group-ID bits, owner and group, a
    # user attribute and a file capability: all kept.
    f=$dir/lib.so
    cp "$broken" "$f"
    if [ -n "$root" ]; then
        chown 65534:65534 "$f"
        setfattr -n security.capability -v 0x0100000200040000000000000000000000000000 "$f" ||
            fail "cannot give the copy a capability"
    fi
    chmod 6751 "$f"
    setfattr -n user.elfhash -v kept "$f" || fail "cannot give the copy an extended attribute"
    attributes() { stat -c '%a %u %g' "$1"; getfattr -d -m - -e hex --absolute-names "$1" | sed 1d; }
    before=$(attributes "$f")
    fix "$f" || fail "exit $?: $(cat "$err")"
    sound "$f" || fail "not fixed"
    [ "$(attributes "$f")" = "$before" ] || fail "attributes were '$before', are '$(attributes "$f")'"
    [ -n "$root" ] || echo "$case: not root: owner and capability not tried"
    no_leftovers
    ;;
symlink)
    # A link, relative, from another directory: its target is fixed there.
    mkdir "$dir/links"
    cp "$broken" "$dir/target.so"
    ln -s ../target.so "$dir/links/lib.so"
    fix "$dir/links/lib.so" || fail "exit $?: $(cat "$err")"
    [ "$(readlink "$dir/links/lib.so")" = ../target.so ] || fail "the link is gone"
    sound "$dir/target.so" || fail "the target is not fixed"
    no_leftovers
    ;;
hard-links)
    # A file of two names is refused, dry run or not; one sound is left.
    cp "$broken" "$dir/lib.so"
    ln "$dir/lib.so" "$dir/other.so"
    message="has 2 hard links: a fixed copy renamed over it would reach this name only, and writing it in place could leave it torn by a crash; give it a file of its own first (cp, then mv over it)"
    refused 2 "$message" "$dir/lib.so" "$dir/other.so"
    # Its dry run shows what --fix would change, then the refusal.
    fix -n "$dir/lib.so"
    [ $? = 2 ] && grep -qF "$message" "$err" && grep -q ": would be fixed, " "$out" ||
        fail "--dry-run: $(cat "$out" "$err")"
    "$elfhash" --fix "$dir/lib.so" >/dev/null 2>&1
    cp "$dir/lib.so" "$dir/sound.so" && rm "$dir/lib.so" "$dir/other.so"
    fix "$dir/sound.so" || fail "cannot fix a copy"
    ln "$dir/sound.so" "$dir/sound-too.so"
    before=$(state "$dir/sound.so")
    fix "$dir/sound.so" || fail "a sound file of two names: exit $?"
    [ "$(state "$dir/sound.so")" = "$before" ] || fail "a sound file of two names changed"
    ;;
read-only)
    # A file whose mode says read-only, and one in a read-only directory.
    cp "$broken" "$dir/lib.so"
    chmod 0444 "$dir/lib.so"
    refused 2 "is read-only (mode 0444)" "$dir/lib.so"
    mkdir "$dir/ro"
    cp "$broken" "$dir/ro/lib.so"
    chmod 0555 "$dir/ro"
    refused 2 "is in a read-only directory (mode 0555)" "$dir/ro/lib.so"
    chmod 0755 "$dir/ro"
    ;;
other-user)
    # As another user: a directory and a file the mode bits let be written,
    # but not by that user.
    if [ -z "$root" ] || ! command -v setpriv >/dev/null; then
        echo "$case: not root, or no setpriv: not tried"
        echo "$case: ok"
        exit 0
    fi
    as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    # That user cannot reach the build tree where a directory above it is
    # closed to others (a clone in root's home, of mode 0700): the files,
    # the command and the libraries of its that the user cannot read where
    # they are (a sanitizer build's libelfhash.so) go to a directory of the
    # case's own that it can search, in the first temporary directory that
    # lets it.
    reach=
    for parent in "${TMPDIR:-/tmp}" /tmp /var/tmp /dev/shm; do
        reach=$(mktemp -d -p "$parent" elfhash-other-user.XXXXXX 2>/dev/null) || continue
        chmod 0711 "$reach"
        as_nobody test -x "$reach" && break
        rm -rf "$reach"
        reach=
    done
    if [ -z "$reach" ]; then
        echo "$case: no temporary directory that user 65534 can search: not tried"
        echo "$case: ok"
        exit 0
    fi
    trap 'rm -rf "$reach"' EXIT
    mkdir "$reach/lib"
    cp "$elfhash" "$reach/elfhash"
    ldd "$elfhash" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | while read -r lib; do
        as_nobody test -r "$lib" || cp "$lib" "$reach/lib/"
    done
    export LD_LIBRARY_PATH=$reach/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    elfhash=$reach/elfhash dir=$reach/files
    mkdir -m 0755 "$dir"
    mkdir "$dir/theirs"
    cp "$broken" "$dir/theirs/lib.so"
    chmod 0666 "$dir/theirs/lib.so"
    before=$(state "$dir/theirs/lib.so")
    as_nobody "$elfhash" --fix "$dir/theirs/lib.so" >"$out" 2>"$err"
    [ $? = 2 ] && [ "$(cat "$err")" = "elfhash: $dir/theirs/lib.so: is in a directory that cannot be written: Permission denied" ] ||
        fail "a directory of another user's: $(cat "$err")"
    [ "$(state "$dir/theirs/lib.so")" = "$before" ] || fail "the file changed"
    mkdir "$dir/open"
    chmod 0777 "$dir/open"
    cp "$broken" "$dir/open/lib.so"
    before=$(state "$dir/open/lib.so")
    as_nobody "$elfhash" --fix "$dir/open/lib.so" >"$out" 2>"$err"
    [ $? = 2 ] && [ "$(cat "$err")" = "elfhash: $dir/open/lib.so: cannot be written: Permission denied" ] ||
        fail "a file of another user's: $(cat "$err")"
    [ "$(state "$dir/open/lib.so")" = "$before" ] || fail "the file changed"
    # Another user's file, which the group may write: the copy cannot be
    # given its owner, and the message says what would do.
    mkdir "$dir/group"
    chmod 0777 "$dir/group"
    cp "$broken" "$dir/group/lib.so"
    chown 0:65534 "$dir/group/lib.so"
    chmod 0664 "$dir/group/lib.so"
    before=$(state "$dir/group/lib.so")
    as_nobody "$elfhash" --fix "$dir/group/lib.so" >"$out" 2>"$err"
    [ $? = 2 ] && [ "$(cat "$err")" = "elfhash: $dir/group/lib.so: cannot give the fixed copy the file's owner and group: Operation not permitted: the file is user 0's, and only root can give a file to another user; run --fix as root or as that user, or make the file yours first (cp, then mv over it)" ] ||
        fail "a file the group may write: $(cat "$err")"
    [ "$(state "$dir/group/lib.so")" = "$before" ] || fail "the file changed"
    no_leftovers
    ;;
sparse)
    # A file with a hole of 64 MiB stays sparse.
    cp "$broken" "$dir/lib.so"
    truncate -s 64M "$dir/lib.so"
    before=$(stat -c %b "$dir/lib.so")
    if [ $((before * 512)) -ge $((32 << 20)) ]; then
        echo "$case: the file system keeps no holes: not tried"
        echo "$case: ok"
        exit 0
    fi
    fix "$dir/lib.so" || fail "exit $?: $(cat "$err")"
    sound "$dir/lib.so" || fail "not fixed"
    [ "$(stat -c %s "$dir/lib.so")" = $((64 << 20)) ] || fail "its size changed"
    after=$(stat -c %b "$dir/lib.so")
    [ "$after" -le $((before + 64)) ] || fail "it had $before blocks, has $after"
    no_leftovers
    ;;
inode-flags)
    # chattr +d (no dump) and +A (no access times) are kept.
    cp "$broken" "$dir/lib.so"
    if ! chattr +d +A "$dir/lib.so" 2>/dev/null; then
        echo "$case: the file system has no inode flags: not tried"
        echo "$case: ok"
        exit 0
    fi
    before=$(lsattr "$dir/lib.so" | cut -d' ' -f1)
    fix "$dir/lib.so" || fail "exit $?: $(cat "$err")"
    sound "$dir/lib.so" || fail "not fixed"
    [ "$(lsattr "$dir/lib.so" | cut -d' ' -f1)" = "$before" ] ||
        fail "flags were $before, are $(lsattr "$dir/lib.so" | cut -d' ' -f1)"
    no_leftovers
    ;;
deep)
    # -r fixes a file whose path is longer than PATH_MAX, as it checks it.
    mkdir "$dir/deep"
    (
        cd "$dir/deep" || exit 1
        for k in $(seq 40); do
            name=$(printf 'd%0150d' "$k")
            mkdir "$name" && cd "$name" || exit 1
        done
        cp "$broken" lib.so
    ) || fail "cannot make the tree"
    fix -r "$dir/deep"
    status=$?
    [ $status = 0 ] || fail "exit $status: $(cat "$err")"
    grep -Eq "^elfhash: 1 file, 1 table: 1 fixed, " "$err" || fail "summary: $(cat "$err")"
    "$elfhash" --check -q -r "$dir/deep" >/dev/null 2>&1 || fail "not fixed"
    [ -z "$(find "$dir" -name '*.elfhash-*')" ] || fail "left a temporary file"
    ;;
overlap)
    # Operands that reach a file the walk fixed early find its new inode,
    # and neither fix nor count it again.
    mkdir -p "$dir/tree/0"
    cp "$broken" "$dir/tree/0/b.so"
    for k in $(seq 300); do cp "$broken" "$dir/tree/a$k.so"; done
    fix -r "$dir/tree" "$dir/tree/0/b.so" "$dir/tree/0"
    status=$?
    [ $status = 0 ] || fail "exit $status: $(cat "$err")"
    [ "$(grep -c "^$dir/tree/0/b.so: " "$out")" = 1 ] || fail "b.so reported twice: $(grep "/b.so" "$out")"
    grep -Eq "^elfhash: 301 files, 301 tables: 301 fixed, 0 sound, " "$err" || fail "summary: $(cat "$err")"
    no_leftovers
    ;;
not-regular)
    # A FIFO, which is not opened (that would wait for a writer), and a
    # directory.
    mkfifo "$dir/fifo"
    timeout 10 "$elfhash" --fix "$dir/fifo" >"$out" 2>"$err"
    [ $? = 2 ] && [ "$(cat "$err")" = "elfhash: $dir/fifo: is not a regular file: --fix replaces regular files only" ] ||
        fail "a FIFO: $(cat "$err")"
    fix "$dir"
    [ $? = 2 ] && grep -qx "elfhash: $dir: Is a directory.*" "$err" && [ "$(wc -l <"$err")" = 1 ] ||
        fail "a directory: $(cat "$err")"
    no_leftovers
    ;;
malformed)
    # A file whose table no loader can walk (a chain that loops) is not touched.
    "$corrupt" loop "$broken" "$dir/lib.so" - || fail "cannot make the copy"
    before=$(state "$dir/lib.so")
    fix "$dir/lib.so"
    [ $? = 2 ] && grep -Eq "^$dir/lib.so: section [0-9]+ \(.*\): cannot be walked: the chain of bucket [0-9]+ loops back to symbol [0-9]+$" "$out" ||
        fail "$(cat "$out" "$err")"
    [ "$(state "$dir/lib.so")" = "$before" ] || fail "the file changed"
    no_leftovers
    ;;
tree)
    # -r: every broken library below the directory is fixed, what is not
    # ELF is skipped, and the summary counts them.
    mkdir -p "$dir/tree/sub"
    cp "$broken" "$dir/tree/a.so"
    cp "$broken" "$dir/tree/sub/b.so"
    echo "not ELF" >"$dir/tree/sub/notes.txt"
    fix -r "$dir/tree"
    status=$?
    [ $status = 0 ] || fail "exit $status: $(cat "$err")"
    sound "$dir/tree/a.so" && sound "$dir/tree/sub/b.so" || fail "not every library is fixed"
    grep -Eq "^elfhash: 2 files, [0-9]+ tables: [1-9][0-9]* fixed, [0-9]+ sound, 0 cannot be fixed, 0 files unusable, 0 without a hash table, 1 skipped \(not ELF\)$" "$err" ||
        fail "summary: $(cat "$err")"
    no_leftovers
    ;;
append-only)
    # A directory where nothing can be renamed is refused before anything
    # is named in it.
    mkdir "$dir/log"
    cp "$broken" "$dir/log/lib.so"
    if ! chattr +a "$dir/log" 2>/dev/null; then
        echo "$case: the file system has no append-only directories: not tried"
        echo "$case: ok"
        exit 0
    fi
    fix "$dir/log/lib.so"
    status=$?
    left=$(find "$dir/log" -name '*.elfhash-*')
    chattr -a "$dir/log"
    [ $status = 2 ] && [ "$(cat "$err")" = "elfhash: $dir/log/lib.so: is in an append-only directory (chattr +a), where no file can be renamed or removed" ] ||
        fail "exit $status: $(cat "$err")"
    [ -z "$left" ] || fail "left $left"
    cmp -s "$dir/log/lib.so" "$broken" || fail "the file changed"
    ;;
locked)
    # Another process holds the file's lock longer than a fix waits for it
    # (10 seconds): refused, nothing changed.
    cp "$broken" "$dir/lib.so"
    (
        exec 9<"$dir/lib.so"
        flock -x 9 && touch "$dir/held" && exec sleep 14
    ) &
    holder=$!
    for k in $(seq 100); do [ -e "$dir/held" ] && break; sleep 0.05; done
    refused 2 "is locked by another process (flock), as by another elfhash --fix replacing it: try again once it is done" "$dir/lib.so"
    kill $holder 2>/dev/null
    wait $holder 2>/dev/null
    ;;
*)
    fail "no such case"
    ;;
esac
echo "$case: ok"
