#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Names read from standard input (with or without a carriage return before
# each newline, and through an operand "-") give the same lines as the same
# names given as arguments (after --, so that one may start with a dash);
# the names are escaped as --check escapes them.  With --gnu, of 8 digits.
#   names_test.sh ELFHASH [--gnu]
set -u
elfhash=$1 options=("${@:2}")
digits=7
[ ${#options[@]} = 0 ] || digits=8
names=(abc -x '' $'\377\017\017\017\017\017\020' $'caf\303\251' 'back\slash' printf)
escaped=(abc -x '' '\xff\x0f\x0f\x0f\x0f\x0f\x10' 'caf\xc3\xa9' 'back\\slash' printf)
from_args=$("$elfhash" "${options[@]}" -- "${names[@]}") || exit 1
lines=$(grep -Ec "^[0-9a-f]{$digits}  " <<<"$from_args")
if [ "$lines" != ${#names[@]} ]; then
    echo "FAIL: $lines well-formed lines for ${#names[@]} names:"; echo "$from_args"; exit 1
fi
printed=$(sed -E "s/^[0-9a-f]{$digits}  //" <<<"$from_args")
if [ "$printed" != "$(printf '%s\n' "${escaped[@]}")" ]; then
    echo "FAIL: the names are printed as"; echo "$printed"; exit 1
fi
for how in lf crlf dash; do
    case $how in
    lf) got=$(printf '%s\n' "${names[@]}" | "$elfhash" "${options[@]}") ;;
    crlf) got=$(printf '%s\r\n' "${names[@]}" | "$elfhash" "${options[@]}") ;;
    dash) got=$(printf '%s\n' "${names[@]}" | "$elfhash" "${options[@]}" -) ;;
    esac
    if [ "$from_args" != "$got" ]; then
        echo "FAIL: arguments gave"; echo "$from_args"; echo "standard input ($how) gave"; echo "$got"; exit 1
    fi
done
echo same
