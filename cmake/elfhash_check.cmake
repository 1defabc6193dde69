# SPDX-License-Identifier: MIT
# elfhash_check(TARGET [POST_BUILD]): check the symbol hash tables of the
# shared library or program TARGET builds with `elfhash --check -q`, so that
# a table through which a loader would miss a symbol is caught where it is
# made.  By default the check is a CTest test, elfhash_check_TARGET; with
# POST_BUILD it runs after each link of TARGET and fails the build.
#
# The command is elfhash::elfhash_command: the installed one after
# find_package(elfhash), the one built alongside with add_subdirectory or
# FetchContent (which needs ELFHASH_BUILD_TOOLS=ON there).
function(elfhash_check target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "POST_BUILD" "" "")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "elfhash_check(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "elfhash_check(${target}): no such target")
    endif()
    if(NOT TARGET elfhash::elfhash_command)
        message(FATAL_ERROR "elfhash_check(${target}): no elfhash command: install it (the "
            "Debian package elfhash), or set ELFHASH_BUILD_TOOLS=ON before adding elfhash's sources")
    endif()
    set(check $<TARGET_FILE:elfhash::elfhash_command> --check -q $<TARGET_FILE:${target}>)
    if(arg_POST_BUILD)
        add_custom_command(TARGET ${target} POST_BUILD COMMAND ${check}
            COMMENT "Checking the symbol hash tables of ${target}" VERBATIM)
    else()
        add_test(NAME elfhash_check_${target} COMMAND ${check})
    endif()
endfunction()
