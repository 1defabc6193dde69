#!/usr/bin/env bash
# Names read from standard input give the same lines as the same names given
# as arguments (after --, so that one may start with a dash).
#   names_test.sh ELFHASH
set -u
names=(abc -x '' $'\377\017\017\017\017\017\020' $'caf\303\251' printf)
from_args=$("$1" -- "${names[@]}") || exit 1
from_stdin=$(printf '%s\n' "${names[@]}" | "$1") || exit 1
lines=$(grep -Ec '^[0-9a-f]{7}  ' <<<"$from_args")
if [ "$lines" != ${#names[@]} ]; then
    echo "FAIL: $lines well-formed lines for ${#names[@]} names:"; echo "$from_args"; exit 1
fi
if [ "$from_args" != "$from_stdin" ]; then
    echo "FAIL: arguments gave"; echo "$from_args"; echo "standard input gave"; echo "$from_stdin"; exit 1
fi
echo same
