#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs pkg_config_consumer.c as a user of the installed library
# would, with the flags pkg-config gives and strict warnings:
#   pkg_config_test.sh shared|static CC PKG_CONFIG READELF PKGCONFIG_DIR WORK_DIR [FLAGS...]
# shared: linked to libelfhash.so.1, found at run time through an rpath.
# static: linked with -static by the C compiler, so the archive must need
#         nothing but the C library.
set -euo pipefail
mode=$1 cc=$2 pkg_config=$3 readelf=$4 pcdir=$5 work=$6
shift 6
src=$(dirname "$0")/pkg_config_consumer.c
export PKG_CONFIG_LIBDIR=$pcdir PKG_CONFIG_PATH=
strict=(-std=c99 -Wall -Wextra -pedantic -Werror)
exe=$work/pkg_config_$mode
mkdir -p "$work"

case $mode in
shared)
    libdir=$("$pkg_config" --variable=libdir elfhash)
    # shellcheck disable=SC2046 # pkg-config output is a list of words
    "$cc" "${strict[@]}" "$@" $("$pkg_config" --cflags elfhash) "$src" \
        $("$pkg_config" --libs elfhash) -Wl,-rpath,"$libdir" -o "$exe"
    "$readelf" -d "$exe" | grep -q 'Shared library: \[libelfhash\.so\.1\]' ||
        { echo "FAIL: $exe does not load libelfhash.so.1"; exit 1; }
    ;;
static)
    # shellcheck disable=SC2046
    "$cc" "${strict[@]}" "$@" -static $("$pkg_config" --static --cflags elfhash) "$src" \
        $("$pkg_config" --static --libs elfhash) -o "$exe"
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
"$exe"
echo "pkg-config $mode consumer: ok"
