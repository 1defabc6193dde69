#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Name mode hashes each line of standard input as it reads it: a line of
# any length takes the same memory, and prints at most 4096 bytes of it.
#   long_lines_test.sh ELFHASH WORK_DIR MEMORY_LIMIT_KIB|unlimited
set -u
elfhash=$1 work=$2 limit=$3
mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# What name mode prints for FILE, without and with --gnu, into FILE.elf and
# FILE.gnu: each line (less a carriage return before its end) hashed a byte
# at a time by the plain rules up to its first zero byte, and printed
# escaped, cut past 4096 bytes.
expected() {
    python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
lines = data.split(b"\n")
if lines[-1] == b"":
    lines.pop()
with open(sys.argv[1] + ".elf", "w") as elf, open(sys.argv[1] + ".gnu", "w") as gnu:
    for line in lines:
        line = line[:-1] if line.endswith(b"\r") else line
        h, g = 0, 5381
        for c in line.split(b"\0")[0]:
            h = ((h << 4) + c) & 0xFFFFFFFF
            top = h & 0xF0000000
            h = (h ^ (top >> 24)) & ~top
            g = (g * 33 + c) & 0xFFFFFFFF
        # Cut after 4096 printed characters, escapes counted.
        shown, n = "", 0
        for c in line:
            one = "\\\\" if c == 92 else chr(c) if 32 <= c < 127 else "\\x%02x" % c
            if len(shown) + len(one) > 4096:
                break
            shown += one
            n += 1
        cut = "... (%d bytes)" % len(line) if len(line) > n else ""
        print("%07x  %s%s" % (h, shown, cut), file=elf)
        print("%08x  %s%s" % (g, shown, cut), file=gnu)
PY
}

# 16 MiB of random bytes (no newline or zero) ending in CR LF, then a short
# line; and lines just under, at and just over the cut.
{
    head -c 24M /dev/urandom | tr -d '\000\n\r' | head -c 16M
    printf '\r\nabc\n'
    for n in 4095 4096 4097; do head -c $n /dev/zero | tr '\0' b; printf '\n'; done
} >"$work/long"
[ "$(head -n 1 "$work/long" | wc -c)" = $((16 * 1024 * 1024 + 2)) ] || fail "the long line is not 16 MiB"
expected "$work/long"
for hash in elf gnu; do
    option=()
    [ $hash = elf ] || option=(--gnu)
    got=$( (ulimit -v "$limit" && exec "$elfhash" "${option[@]}") <"$work/long")
    status=$?
    want=$(cat "$work/long.$hash")
    [ "$status" = 0 ] || fail "a 16 MiB line ($hash): exit status $status"
    [ "$got" = "$want" ] ||
        fail "a 16 MiB line ($hash): got $(head -c 200 <<<"$got"), expected $(head -c 200 <<<"$want")"
done

# 256 MiB of zero bytes: one line, whose hash ends at its first byte.
got=$(head -c 256M /dev/zero | (ulimit -v "$limit" && exec "$elfhash"))
status=$?
zeros=$(printf '\\x00%.0s' $(seq 1024))
[ "$status" = 0 ] || fail "256 MiB of zeros: exit status $status"
[ "$got" = "0000000  $zeros... (268435456 bytes)" ] || fail "256 MiB of zeros: got $(head -c 200 <<<"$got")"

rm -f "$work/long" "$work/long.elf" "$work/long.gnu"
[ $failed = 0 ] && echo "long lines: ok"
exit $failed
