#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# loaded_object::find against one architecture's own loader: builds
# engine_oracle for it and holds its answers against loader_oracle's on
# that architecture's fixtures, whole and broken (engine_agrees.sh):
#   engine_arch.sh SOURCE_DIR FIXTURES ARCH CXX ELFHASH CORRUPT_ELF [QEMU SYSROOT]
# Without QEMU the fixtures are the host's, and run natively.
set -u
source=$1 fixtures=$2 arch=$3 cxx=$4 elfhash=$5 corrupt=$6 qemu=${7:-} sysroot=${8:-}
oracle=$fixtures/$arch-engine-oracle
"$cxx" -std=c++17 -O2 -Wall -Wextra -Werror -I"$source/include" \
    -o "$oracle" "$source/tests/cli/engine_oracle.cpp" -ldl || exit 1
run=()
[ -z "$qemu" ] || run=(--qemu "$qemu" "$sysroot")
status=0
for fixture in "$fixtures/$arch"-names*.so "$fixtures/$arch"-cxx*.so; do
    [ -e "$fixture" ] || continue
    bash "$source/tests/cli/engine_agrees.sh" "${run[@]+"${run[@]}"}" "$elfhash" \
        "$fixtures/$arch-oracle" "$oracle" "$corrupt" "$fixture" \
        "$fixtures/engine-$arch/$(basename "$fixture" .so)" \
        - chain-cut bucket-empty gnu-bucket-late gnu-chain-cut gnu-last-run-cut \
        xhash-empty-bucket xhash-chain-word xhash-swap || status=1
done
exit $status
