#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `elfhash --fix` when the file system fails it:
#   fix_faults.sh ELFHASH FAIL_CALLS BROKEN DIR
# BROKEN is a library with a table to fix.  For each function the
# replacement calls, and each N from 1 until a run makes fewer than N calls
# of it, a fresh copy of BROKEN in DIR is fixed with the Nth call failing
# (fail_calls.so, by LD_PRELOAD), with ENOSPC and EIO in turn.  Each run
# whose call failed must exit 2 with one message, leave the copy byte for
# byte as it was and nothing beside it; the run that no failure reached
# must fix the copy.  The copy carries an extended attribute, the directory
# a default ACL that the copy has not (and as root, the copy another
# owner), so that each of them is copied, or removed, by calls that can
# fail.  All of it twice: with the kernel's unnamed files, copy and
# exchange, and as on file systems without them, where a directory that
# cannot be flushed after the rename keeps the fixed file, says so, and
# exits 3.  Then a byte of the file
# changes while it is fixed, its time kept: exit 2, "changed while it was
# being read", the change kept.
set -u
elfhash=$1 shim=$2 broken=$3 dir=$4
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
copy=$dir/lib.so
# user:nobody may read what is created in the directory.
setfattr -n system.posix_acl_default \
    -v 0x0200000001000700ffffffff02000400feff000004000500ffffffff10000500ffffffff20000500ffffffff \
    "$dir" || fail "cannot give $dir a default ACL"
fresh() {
    cp "$broken" "$1"
    setfattr -x system.posix_acl_access "$1"
    setfattr -n user.elfhash -v kept "$1"
    [ "$(id -u)" != 0 ] || chown 65534:65534 "$1"
}
fresh "$dir/fixed.so"
"$elfhash" --fix "$dir/fixed.so" >/dev/null || fail "cannot fix $broken"
cmp -s "$broken" "$dir/fixed.so" && fail "$broken has nothing to fix"
others() { find "$dir" -mindepth 1 -maxdepth 1 ! -name lib.so ! -name fixed.so ! -name err; }

failed=0 intact=0
for pass in kernel plain; do
    unsupported=()
    [ $pass = plain ] && unsupported=(ELFHASH_UNSUPPORTED=1)
    per_function=
    for function in open openat fstat faccessat read pread write pwrite lseek ftruncate \
        copy_file_range fsync fdatasync close flock ioctl fchown fchmod flistxattr fgetxattr \
        fsetxattr fremovexattr linkat rename renameat renameat2; do
        for ((n = 1; ; ++n)); do
            fresh "$copy"
            error=ENOSPC
            [ $((n % 2)) = 0 ] && error=EIO
            env "${unsupported[@]+"${unsupported[@]}"}" ELFHASH_FAIL=$function:$n:$error \
                LD_PRELOAD="$shim" "$elfhash" --fix "$copy" >/dev/null 2>"$dir/err"
            status=$?
            what="$pass: $function call $n failing with $error"
            if ! grep -q "^fail_calls: failed $function call $n$" "$dir/err"; then
                # No Nth call: the run went through.
                [ $status = 0 ] || fail "$pass: $function: with no call failed, exit $status: $(cat "$dir/err")"
                cmp -s "$copy" "$dir/fixed.so" || fail "$pass: $function: with no call failed, the copy is not fixed"
                per_function+=" $function $((n - 1))"
                break
            fi
            failed=$((failed + 1))
            # Exit 2: the file is as it was; 3: it was replaced, and what
            # came after failed.
            expected=2
            grep -q "after the fixed copy took its name" "$dir/err" && expected=3
            [ $status = $expected ] || fail "$what: exit $status"
            [ "$(grep -vc '^fail_calls: ' "$dir/err")" = 1 ] && grep -q "^elfhash: $copy: " "$dir/err" ||
                fail "$what: no message: $(cat "$dir/err")"
            [ -z "$(others)" ] || fail "$what: left $(others)"
            if grep -q "after the fixed copy took its name" "$dir/err"; then
                [ $pass = plain ] && [ $function = fsync ] || fail "$what: $(cat "$dir/err")"
                cmp -s "$copy" "$dir/fixed.so" || fail "$what: the file is neither"
                continue
            fi
            cmp -s "$copy" "$broken" || fail "$what: the file changed"
            intact=$((intact + 1))
        done
    done
    echo "$pass: calls of each function:$per_function"
done

# Another program changes a byte, but not the file's time, once the copy
# has been read: at the fixed copy's flush.
fresh "$copy"
ELFHASH_CHANGE=$copy:fsync LD_PRELOAD=$shim "$elfhash" --fix "$copy" >/dev/null 2>"$dir/err"
status=$?
[ $status = 2 ] && grep -qx "elfhash: $copy: changed while it was being read" "$dir/err" ||
    fail "a file changed while it was fixed: exit $status: $(cat "$dir/err")"
[ "$(cmp -l "$broken" "$copy" | wc -l)" = 1 ] || fail "the change to the file is lost"
[ -z "$(others)" ] || fail "a file changed while it was fixed: left $(others)"

echo "faults: $failed calls failed, $intact files intact"
