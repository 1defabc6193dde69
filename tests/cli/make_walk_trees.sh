#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the trees of what a CI job's walk meets: DIR/tree with split debug
# files (objcopy --only-keep-debug) beside a library and below build/, a
# tree of no ELF file (DIR/empty) and one of one (DIR/one):
#   make_walk_trees.sh FIXTURES DIR
set -eu
fixtures=$1 work=$2
rm -rf "$work"
t=$work/tree
mkdir -p "$t/build/debug" "$t/keep" "$work/empty" "$work/one"
cp "$fixtures/bfd-names-both.so" "$t/keep/lib.so"
objcopy --only-keep-debug "$fixtures/bfd-names-both.so" "$t/keep/lib.so.debug"
objcopy --only-keep-debug "$fixtures/gold-cxx.so" "$t/build/debug/cxx.debug"
cp "$fixtures/gold-cxx.so" "$t/build/cxx.so"
echo text >"$work/empty/notes.txt"
cp "$fixtures/bfd-names.so" "$work/one/lib.so"
