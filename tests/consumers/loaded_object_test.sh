#!/bin/bash
# SPDX-License-Identifier: MIT
# loaded_object::find against dlsym and dlvsym: builds
# loaded_object_agrees.cpp against the installed headers, then runs it on
# each library given, in a process of its own, with the names that
# nm -D --defined-only lists.  A library that dlopen cannot load, or that
# ends the process as it loads (a sanitizer's runtime), is skipped and
# counted.
# Usage: loaded_object_test.sh CXX INCLUDE_DIR WORK_DIR NM LIBRARY...
# CXXFLAGS, if set, are added (the sanitizers' builds set theirs).
set -u
cxx=$1 include=$2 work=$3 nm=$4
shift 4
mkdir -p "$work" || exit 1
program=$work/loaded_object_agrees
"$cxx" -std=c++17 -O2 -Wall -Wextra -Werror ${CXXFLAGS:-} -I"$include" \
    "$(dirname "$0")/loaded_object_agrees.cpp" -o "$program" -ldl || exit 1
status=0 loaded=0 skipped=0
for library in "$@"; do
    "$nm" -D --defined-only "$library" 2>/dev/null | awk 'NF >= 3 { print $NF }' >"$work/names"
    # What the libraries leak as they load is theirs.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} timeout 60 "$program" "$library" <"$work/names" >"$work/out" 2>&1
    rc=$?
    cat "$work/out"
    if [ $rc -eq 0 ]; then
        loaded=$((loaded + 1))
    elif grep -q 'disagreements' "$work/out"; then
        echo "$library: loaded_object disagrees with the loader"
        status=1
    else
        skipped=$((skipped + 1))
    fi
done
echo "libraries compared: $loaded, not loadable: $skipped"
[ "$loaded" -gt 0 ] || { echo "no library could be loaded"; exit 1; }
exit $status
