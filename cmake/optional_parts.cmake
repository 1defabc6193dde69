# SPDX-License-Identifier: MIT
# Whether the tests and the benchmarks are built.  ELFHASH_BUILD_TESTS and
# ELFHASH_BUILD_BENCHMARKS are ON, OFF or AUTO (the default at the top
# level): AUTO builds them when GoogleTest (Google Benchmark) is there and
# says once that they are off otherwise, so that a plain configure still
# gives the library and the command; ON without it is an error.  Within the
# project the variables then read ON or OFF.

# GoogleTest: the installed package natively; built from Debian's googletest
# sources when cross-compiling, where no target build of it is installed, or
# when no package is found (tests/CMakeLists.txt adds them).
set(ELFHASH_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources, built when cross-compiling")

# Sets VAR to ON or OFF from its setting and whether FOUND; MISSING says
# what is missing, for the notice or the error.
function(elfhash_optional_part var found missing)
    string(TOUPPER "${${var}}" setting)
    if(setting STREQUAL "AUTO")
        if(found)
            set(${var} ON PARENT_SCOPE)
        else()
            message(NOTICE "elfhash: ${missing}: ${var} is off (-D${var}=ON makes this an error)")
            set(${var} OFF PARENT_SCOPE)
        endif()
    elseif(${var})
        if(NOT found)
            message(FATAL_ERROR "elfhash: ${var} is ON, but ${missing}")
        endif()
        set(${var} ON PARENT_SCOPE)
    else()
        set(${var} OFF PARENT_SCOPE)
    endif()
endfunction()

if(ELFHASH_BUILD_TESTS)
    if(NOT CMAKE_CROSSCOMPILING)
        find_package(GTest QUIET)
    endif()
    set(elfhash_gtest_found OFF)
    if(TARGET GTest::gtest_main OR EXISTS ${ELFHASH_GTEST_SOURCE_DIR}/CMakeLists.txt)
        set(elfhash_gtest_found ON)
    endif()
    elfhash_optional_part(ELFHASH_BUILD_TESTS ${elfhash_gtest_found}
        "no GoogleTest (Debian package googletest), nor its sources in ELFHASH_GTEST_SOURCE_DIR")
endif()

if(ELFHASH_BUILD_BENCHMARKS)
    string(TOUPPER "${ELFHASH_BUILD_BENCHMARKS}" elfhash_setting)
    if(NOT ELFHASH_BUILD_TOOLS OR NOT ELFHASH_BUILD_SHARED)
        if(NOT elfhash_setting STREQUAL "AUTO")
            message(FATAL_ERROR "elfhash: the benchmarks need ELFHASH_BUILD_TOOLS and ELFHASH_BUILD_SHARED")
        endif()
        set(ELFHASH_BUILD_BENCHMARKS OFF)
    else()
        find_package(benchmark QUIET)
        elfhash_optional_part(ELFHASH_BUILD_BENCHMARKS "${benchmark_FOUND}"
            "no Google Benchmark (Debian package libbenchmark-dev)")
    endif()
endif()
