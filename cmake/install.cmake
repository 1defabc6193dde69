# SPDX-License-Identifier: MIT
# Install rules: headers, both libraries, a CMake package and a pkg-config
# file.  Every installed path is relative to the prefix, so an installed tree
# keeps working wherever it is moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(NOT ELFHASH_INSTALL)
    return()
endif()

set(ELFHASH_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/elfhash)
set(ELFHASH_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The installed name of the static library: elfhash::elfhash_static next to
# the shared one, elfhash::elfhash when it is the only flavour.
set(elfhash_targets)
if(ELFHASH_BUILD_SHARED)
    list(APPEND elfhash_targets elfhash)
endif()
if(ELFHASH_BUILD_STATIC)
    list(APPEND elfhash_targets elfhash_static)
    if(ELFHASH_BUILD_SHARED)
        set_target_properties(elfhash_static PROPERTIES EXPORT_NAME elfhash_static)
    else()
        set_target_properties(elfhash_static PROPERTIES EXPORT_NAME elfhash)
    endif()
endif()

install(TARGETS ${elfhash_targets} EXPORT elfhashTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/elfhash.h ${PROJECT_SOURCE_DIR}/include/elfhash.hpp
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(elfhash_engine_headers algorithm bucket_choice bytes gnu_algorithm gnu_builder gnu_view
    loaded_object lookup lookup_rule name_hash symbol_count symbol_view sysv_builder sysv_view
    table_error version_view)
list(TRANSFORM elfhash_engine_headers PREPEND ${PROJECT_SOURCE_DIR}/include/elfhash/)
list(TRANSFORM elfhash_engine_headers APPEND .hpp)
install(FILES ${elfhash_engine_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/elfhash)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/man/elf_hash.3.in ${PROJECT_BINARY_DIR}/man/elf_hash.3 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/elf_hash.3
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
configure_file(${PROJECT_SOURCE_DIR}/man/elfhash_lookup.3.in ${PROJECT_BINARY_DIR}/man/elfhash_lookup.3 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/elfhash_lookup.3
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

install(EXPORT elfhashTargets
    NAMESPACE elfhash::
    DESTINATION ${ELFHASH_CMAKE_DIR})
# The command in a file of its own, which the package config includes only
# where it is installed: a system package puts it with the command.
if(ELFHASH_BUILD_TOOLS)
    install(EXPORT elfhashCommandTargets
        NAMESPACE elfhash::
        DESTINATION ${ELFHASH_CMAKE_DIR})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/elfhashConfig.cmake.in
    ${PROJECT_BINARY_DIR}/elfhashConfig.cmake
    INSTALL_DESTINATION ${ELFHASH_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/elfhashConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/elfhashConfig.cmake
    ${PROJECT_BINARY_DIR}/elfhashConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/elfhash_check.cmake
    DESTINATION ${ELFHASH_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own directory, so that
# a prefix or tarball install can be moved.  A system package turns that off:
# pkg-config drops -I/usr/include only when it reads that very path.  An
# absolute libdir or includedir (set by the user) is kept as given, and then
# the tree is not relocatable either.
option(ELFHASH_PC_RELOCATABLE
    "elfhash.pc finds the prefix from its own directory (OFF: CMAKE_INSTALL_PREFIX, for system packages)" ON)
if(NOT ELFHASH_PC_RELOCATABLE OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(elfhash_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH elfhash_pc_up /prefix/${ELFHASH_PKGCONFIG_DIR} /prefix)
    string(REGEX REPLACE "/$" "" elfhash_pc_up "${elfhash_pc_up}")
    set(elfhash_pc_prefix "\${pcfiledir}/${elfhash_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(elfhash_pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(elfhash_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/elfhash.pc.in ${PROJECT_BINARY_DIR}/elfhash.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/elfhash.pc DESTINATION ${ELFHASH_PKGCONFIG_DIR})
