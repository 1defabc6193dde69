#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A non-PIE executable that takes the address of puts has a canonical PLT
# entry for it: an undefined symbol with a value, to which the loader binds
# every other object's references, so that function pointers compare equal.
# Lookups must find it, and the check must miss it exactly when the loader
# does, as the program itself tells:
#   canonical_plt.sh ELFHASH CORRUPT_ELF CC WORK_DIR
set -u
elfhash=$1 corrupt=$2 cc=$3 work=$4
mkdir -p "$work" && cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cat >lib.c <<'C'
#include <stdio.h>
int (*lib_puts(void))(const char *) { return puts; }
C
cat >exe.c <<'C'
#include <stdio.h>
int (*lib_puts(void))(const char *);
int main(void) { puts(lib_puts() == puts ? "same" : "differ"); return 0; }
C
"$cc" -shared -fPIC -o libplt.so lib.c &&
    "$cc" -fno-pie -no-pie -Wl,--hash-style=gnu -o exe exe.c -L. -lplt -Wl,-rpath,'$ORIGIN' ||
    { echo "FAIL: cannot link the executable"; exit 1; }
"$corrupt" gnu-chain-word exe broken puts && chmod +x broken || { echo "FAIL: no broken copy"; exit 1; }

[ "$(./exe)" = same ] || fail "the loader does not bind the library's puts to the executable's"
[ "$(./broken)" = differ ] || fail "the loader still finds puts through the broken table"

out=$("$elfhash" --lookup puts exe)
[ $? = 0 ] || fail "--lookup puts exe: $out"
grep -Eq ': found symbol [0-9]+ puts@GLIBC_[0-9.]+ \(value 0x[0-9a-f]+, size 0, GLOBAL FUNC, undefined\)$' <<<"$out" ||
    fail "--lookup puts exe: $out"
out=$("$elfhash" --check exe)
[ $? = 0 ] || fail "--check exe: $out"
grep -Eq ': [0-9]+ symbols? checked, .*: sound$' <<<"$out" || fail "--check exe: $out"
out=$("$elfhash" --check broken)
[ $? = 1 ] || fail "--check broken: $out"
grep -Eq '^  unreachable: symbol [0-9]+ "puts@GLIBC_[0-9.]+" .*: its chain word does not match its hash$' <<<"$out" ||
    fail "--check broken: $out"
[ $failed = 0 ] && echo "canonical PLT: ok"
exit $failed
