# SPDX-License-Identifier: MIT
# Temporary stand-in for the command's install rules, which main adds in
# tools/: the command and its manual page, and an rpath to the library only
# where the libdir is not one the linker searches anyway.
install(TARGETS elfhash_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/temp-elfhash.1.in
    ${PROJECT_BINARY_DIR}/man/elfhash.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/elfhash.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(elfhash_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
    set(elfhash_libdir "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(NOT elfhash_libdir IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    file(RELATIVE_PATH elfhash_bin_to_lib
        /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(elfhash_command PROPERTIES
        INSTALL_RPATH "$ORIGIN/${elfhash_bin_to_lib}")
endif()
