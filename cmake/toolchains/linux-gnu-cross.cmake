# SPDX-License-Identifier: MIT
# Shared part of the cross toolchains: Debian's g++-12-<triple> compilers,
# with the tests run under qemu-user.  The including file sets
# elfhash_triple, elfhash_processor and elfhash_qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${elfhash_processor})
set(CMAKE_C_COMPILER ${elfhash_triple}-gcc-12)
set(CMAKE_CXX_COMPILER ${elfhash_triple}-g++-12)
set(CMAKE_FIND_ROOT_PATH /usr/${elfhash_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${elfhash_qemu} -L /usr/${elfhash_triple})
