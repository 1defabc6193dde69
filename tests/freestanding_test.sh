#!/bin/bash
# SPDX-License-Identifier: MIT
# The engine's headers freestanding: freestanding_use.cpp compiled with
# -ffreestanding -fno-exceptions -fno-rtti and the project's warnings, by
# each compiler given, at C++17 and C++20, with std::string_view and with
# the headers' own name view; its object may call memory and string
# routines alone.
# Usage: freestanding_test.sh INCLUDE_DIR WORK_DIR NM COMPILER...
set -u
include=$1 work=$2 nm=$3
shift 3
mkdir -p "$work" || exit 1
source=$(dirname "$0")/freestanding_use.cpp
status=0
for cxx in "$@"; do
    for std in 17 20; do
        for names in "" -DELFHASH_NO_STRING_VIEW; do
            object=$work/use_$(basename "$cxx")_$std${names:+_own}.o
            "$cxx" -std=c++$std -O2 -ffreestanding -fno-exceptions -fno-rtti $names \
                -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual \
                -Werror -I"$include" -c "$source" -o "$object" || { status=1; continue; }
            calls=$("$nm" -u "$object" | awk '{ print $NF }' | grep -vxE 'memcmp|memcpy|memset|strlen')
            if [ -n "$calls" ]; then
                echo "$cxx C++$std $names: calls beyond memory and string routines:" $calls
                status=1
            fi
        done
    done
done
exit $status
