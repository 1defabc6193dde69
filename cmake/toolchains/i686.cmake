# SPDX-License-Identifier: MIT
# i686 (ILP32, little-endian), run under qemu-i386.
set(elfhash_triple i686-linux-gnu)
set(elfhash_processor i686)
set(elfhash_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
