# SPDX-License-Identifier: MIT
# s390x (LP64, big-endian), run under qemu-s390x.
set(elfhash_triple s390x-linux-gnu)
set(elfhash_processor s390x)
set(elfhash_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
