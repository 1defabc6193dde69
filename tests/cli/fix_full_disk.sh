#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `elfhash --fix` and its dry run on a full file system:
#   fix_full_disk.sh ELFHASH BROKEN DIR
# BROKEN is a library with a table to fix.  A small tmpfs is mounted on
# DIR/fs in a mount namespace of the script's own (unshare: as root, or as
# the root of a user namespace), so that nothing is left mounted; a copy of
# BROKEN goes in, and a filler file takes the rest of the room.  Then:
#   - the dry run shows what it would change, then says that the copy has
#     no room, exit 2, as the fix itself does (it cannot write the copy);
#     the file as it was and nothing beside it;
#   - with the filler gone, the dry run exits 1 (it would change the file)
#     and the fix 0, the file then sound.
# Where no tmpfs can be mounted, it says so and tries nothing.
set -u
elfhash=$1 broken=$2 dir=$3
fail() { echo "FAIL: $*"; exit 1; }
if [ -z "${ELFHASH_FULL_DISK_MOUNTED:-}" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/fs"
    for how in "-m" "-r -m"; do
        # shellcheck disable=SC2086
        if unshare $how true 2>/dev/null; then
            ELFHASH_FULL_DISK_MOUNTED=1 exec unshare $how bash "$0" "$@"
        fi
    done
    echo "full-disk: no mount namespace for a tmpfs: not tried"
    exit 0
fi
mount -t tmpfs -o size=256k elfhash-full "$dir/fs" || fail "cannot mount a tmpfs on $dir/fs"
lib=$dir/fs/lib.so out=$dir/out err=$dir/err
cp "$broken" "$lib"
dd if=/dev/zero of="$dir/fs/filler" bs=4096 2>/dev/null
[ "$(stat -f -c %a "$dir/fs")" = 0 ] || fail "the tmpfs is not full"
before=$(sha256sum <"$lib")
others() { find "$dir/fs" -mindepth 1 ! -name lib.so ! -name filler; }

"$elfhash" --fix --dry-run "$lib" >"$out" 2>"$err"
status=$?
[ $status = 2 ] || fail "dry run on a full disk: exit $status: $(cat "$out" "$err")"
grep -q ": would be fixed, " "$out" || fail "dry run on a full disk: no preview: $(cat "$out")"
grep -Eqx "elfhash: $lib: has no room beside it for the fixed copy: the copy takes [0-9]+ bytes, and its file system has 0 free" "$err" &&
    [ "$(wc -l <"$err")" = 1 ] || fail "dry run on a full disk says: $(cat "$err")"

"$elfhash" --fix "$lib" >"$out" 2>"$err"
status=$?
[ $status = 2 ] || fail "fix on a full disk: exit $status"
[ "$(cat "$err")" = "elfhash: $lib: cannot write the fixed copy: No space left on device" ] ||
    fail "fix on a full disk says: $(cat "$err")"
[ -s "$out" ] && fail "fix on a full disk reports: $(cat "$out")"
[ "$(sha256sum <"$lib")" = "$before" ] || fail "fix on a full disk changed the file"
[ -z "$(others)" ] || fail "fix on a full disk left $(others)"

rm "$dir/fs/filler"
"$elfhash" --fix --dry-run "$lib" >"$out" 2>"$err"
status=$?
[ $status = 1 ] && [ ! -s "$err" ] || fail "dry run with room: exit $status: $(cat "$err")"
"$elfhash" --fix "$lib" >"$out" 2>"$err"
status=$?
[ $status = 0 ] && [ ! -s "$err" ] || fail "fix with room: exit $status: $(cat "$err")"
"$elfhash" --check -q "$lib" >/dev/null || fail "the fixed file is not sound"
[ -z "$(others)" ] || fail "the fix left $(others)"
echo "full-disk: ok"
