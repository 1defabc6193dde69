# SPDX-License-Identifier: MIT
# CPack: `cpack -G DEB` or `cpack -G TGZ` in a build tree packs what
# `cmake --install` puts in place.  Only for elfhash as the top-level project:
# a parent project packages itself.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT ELFHASH_INSTALL)
    return()
endif()

set(CPACK_PACKAGE_NAME elfhash)
set(CPACK_PACKAGE_VENDOR "elfhash developers")
if(NOT CPACK_PACKAGE_CONTACT)
    set(CPACK_PACKAGE_CONTACT "elfhash developers <elfhash@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
libelfhash computes the hash value the System V ABI prescribes for symbol
names in ELF symbol hash tables (SHT_HASH).  This package holds the shared
and static libraries, the C and C++ headers, the pkg-config file, the CMake
package and the elf_hash(3) manual page.]])
set(CPACK_GENERATOR TGZ DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# The shared library needs no other library, not even libc: no Depends.

include(CPack)
