# SPDX-License-Identifier: MIT
# CPack: `cpack -G TGZ` in a build tree packs what `cmake --install` puts in
# place, as a relocatable tarball.  The Debian packages are made from debian/
# (dpkg-buildpackage), the way Debian splits a library.  Only for elfhash as
# the top-level project: a parent project packages itself.
if(NOT PROJECT_IS_TOP_LEVEL OR NOT ELFHASH_INSTALL)
    return()
endif()

set(CPACK_PACKAGE_NAME elfhash)
set(CPACK_PACKAGE_VENDOR "the elfhash developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ)

include(CPack)
