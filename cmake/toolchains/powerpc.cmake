# SPDX-License-Identifier: MIT
# powerpc (ILP32, big-endian), run under qemu-ppc.
set(elfhash_triple powerpc-linux-gnu)
set(elfhash_processor powerpc)
set(elfhash_qemu qemu-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
