#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the tree the tests of -r walk: shared objects, a symbolic link to
# one and to a directory, a linker script, an archive, text, an empty file,
# an object without a hash table, a copy in a subdirectory and files made in
# reverse order of their names:
#   make_tree.sh FIXTURES DIR
set -eu
fixtures=$1 t=$2
rm -rf "$t"
mkdir -p "$t/sub"
cp "$fixtures/bfd-names.so" "$t/lib.so"
cp "$fixtures/gold-names-gnu.so" "$t/Upper.so"
ln -s lib.so "$t/zz-link.so"
ln -s sub "$t/dir-link"
printf '/* GNU ld script */\nGROUP ( libc.so.6 )\n' >"$t/libc.so"
ar rc "$t/libx.a" "$fixtures/no-hash.o"
echo text >"$t/notes.txt"
: >"$t/empty"
cp "$fixtures/no-hash.o" "$t/obj.o"
cp "$fixtures/bfd-names.so" "$t/sub/copy.so"
for i in $(seq 30 -1 10); do
    cp "$fixtures/bfd-names.so" "$t/sub/many-$i.so"
done
