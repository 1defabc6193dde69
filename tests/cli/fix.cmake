# SPDX-License-Identifier: MIT
# What the tests of --fix need beside the case files of cases/fix: the
# libraries they fix, of 425 names, 140 of them with bytes of 0x80 and more,
# linked by lld 14 and lld 16 (whose SysV tables hash those bytes as
# signed) and by GNU ld, gold and mold (sound), made by make_fix_fixtures.sh
# as the fixture cli_cases_fix; the library that fails the calls of a fix in
# turn; and the unit tests of the rebuilds.  Where the linkers and tools are
# all there, the cases get the feature fix, and the substitutions
# %fix_fixtures and %fail_calls.  Included from CMakeLists.txt, whose
# features, tools and fixtures it adds to.

# lld 14 is Debian's ld.lld (clang -fuse-ld=lld); lld 16 its package lld-16.
set(fix_tools
    "LD_LLD_14|ld.lld-14|lld"
    "LD_LLD_16|ld.lld-16|lld-16"
    "LD_MOLD|ld.mold|mold"
    "SETFATTR|setfattr|attr"
    "GETFATTR|getfattr|attr")
set(fix_tools_found TRUE)
foreach(tool IN LISTS fix_tools)
    string(REPLACE "|" ";" tool "${tool}")
    list(GET tool 0 variable)
    list(GET tool 1 program)
    list(GET tool 2 package)
    find_program(ELFHASH_${variable} ${program})
    if(NOT ELFHASH_${variable} AND ELFHASH_DEVELOPER)
        message(FATAL_ERROR "elfhash: ${program} (Debian package ${package}) is needed by the tests of --fix")
    elseif(NOT ELFHASH_${variable})
        message(WARNING "elfhash: no ${program} (Debian package ${package}): --fix is not tested")
        set(fix_tools_found FALSE)
        list(APPEND feature_reasons "fix=no ${program} (Debian package ${package})")
    endif()
endforeach()
if(NOT fix_tools_found)
    return()
endif()

set(fix_fixtures ${CMAKE_CURRENT_BINARY_DIR}/fix-fixtures)
add_test(NAME cli_fix_fixtures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_fix_fixtures.sh ${fix_fixtures}
        ${CMAKE_CXX_COMPILER} ${ELFHASH_LD_LLD_14} ${ELFHASH_LD_LLD_16} ${ELFHASH_LD_MOLD})
set_tests_properties(cli_fix_fixtures PROPERTIES FIXTURES_SETUP cli_cases_fix)
list(APPEND features fix)
list(APPEND tools fix_fixtures=${fix_fixtures})

# Every call of the file system a fix makes, failed in turn.  (ASan's
# runtime must come first in the preload order, which a preloaded library
# breaks; TSan's takes the calls after it.  The library stands for the C
# library, and is built as one: without the sanitizers.)
if(NOT ELFHASH_SANITIZE OR NOT ELFHASH_SANITIZERS MATCHES "address")
    add_library(fail_calls MODULE fail_calls.c)
    target_link_libraries(fail_calls PRIVATE ${CMAKE_DL_LIBS})
    target_compile_options(fail_calls PRIVATE -fno-sanitize=all)
    target_link_options(fail_calls PRIVATE -fno-sanitize=all)
    elfhash_developer_flags(fail_calls)
    list(APPEND features fail_calls)
    list(APPEND tools fail_calls=$<TARGET_FILE:fail_calls>)
else()
    list(APPEND feature_reasons "fail_calls=not built with -fsanitize=${ELFHASH_SANITIZERS}: ASan's runtime must come first in the preload order, which a preloaded library breaks")
endif()

# The rebuilds themselves: a table a linker wrote right is rebuilt to its
# own bytes, in each class, byte order and SysV word size (a SysV chain in
# the order the linker gave it: GNU ld and gold order those of
# --hash-style=both otherwise than those of sysv); broken words are rebuilt
# to the linker's; the refusals' fields hold.
set(rebuilt_tables ${fixtures}/bfd-names-gnu.so:gnu)
foreach(f bfd-names bfd-cxx gold-names gold-cxx bfd-cxx-both gold-names-both)
    list(APPEND rebuilt_tables ${fixtures}/${f}.so:sysv)
endforeach()
foreach(f bfd-cxx-gnu gold-cxx-gnu bfd-cxx-both gold-names-both)
    list(APPEND rebuilt_tables ${fixtures}/${f}.so:gnu)
endforeach()
foreach(triple IN LISTS cross_triples)
    list(APPEND rebuilt_tables ${fixtures}/${triple}-names.so:sysv ${fixtures}/${triple}-cxx-gnu.so:gnu)
endforeach()
foreach(f bfd-many.so:sysv gold-many.so:sysv gold-many-both.so:sysv mold-many.so:sysv mold-many-both.so:sysv
          mold-many-gnu.so:gnu mold-many-both.so:gnu lld14-many-both.so:gnu lld16-many-both.so:gnu)
    list(APPEND rebuilt_tables ${fix_fixtures}/${f})
endforeach()
list(APPEND rebuilt_tables ${host_libc}:sysv ${host_libc}:gnu ${host_libstdcxx}:gnu)
list(TRANSFORM rebuilt_tables PREPEND --table=)
add_executable(elfhash_rebuild_tests rebuild_test.cpp)
target_link_libraries(elfhash_rebuild_tests PRIVATE elfhash_loader elfhash_os GTest::gtest)
elfhash_developer_flags(elfhash_rebuild_tests)
gtest_discover_tests(elfhash_rebuild_tests DISCOVERY_MODE PRE_TEST
    EXTRA_ARGS --corrupt=$<TARGET_FILE:corrupt_elf> --scratch=${fix_fixtures} ${rebuilt_tables}
    PROPERTIES FIXTURES_REQUIRED "cli_fixtures;cli_cases_fix" TIMEOUT 120)
