# SPDX-License-Identifier: MIT
# elfhash_add_cases(PREFIX ROOT [FIXTURES NAME...] [GROUP_FIXTURES NAME]
#                   [LABELS LABEL...] [FEATURES F...] [KNOWN_FEATURES F...]
#                   [REASONS F=WHY...] [SUBSTITUTIONS NAME=VALUE...])
# One test PREFIX_GROUP_NAME for each case file ROOT/GROUP/NAME.test, run by
# run_case.py with the substitutions and features given; each requires the
# test fixtures NAME..., and NAME_GROUP of GROUP_FIXTURES.  REASONS say why
# the build has or lacks a feature, which a case skipped for it prints.
include_guard(GLOBAL)
find_program(ELFHASH_PYTHON3 python3)
if(NOT ELFHASH_PYTHON3 AND ELFHASH_DEVELOPER)
    message(FATAL_ERROR "elfhash: python3 (Debian package python3) runs the command's test cases")
elseif(NOT ELFHASH_PYTHON3)
    message(WARNING "elfhash: no python3 (Debian package python3): the command's test cases do not run")
else()
    # The interpreter itself, not a wrapper such as pyenv's, whose start
    # would cost each case more than the case does.
    execute_process(COMMAND ${ELFHASH_PYTHON3} -c "import sys; print(sys.executable)"
        OUTPUT_VARIABLE python OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(ELFHASH_PYTHON3_EXECUTABLE ${python} CACHE INTERNAL "python3 without a wrapper")
endif()

function(elfhash_add_cases prefix root)
    if(NOT ELFHASH_PYTHON3)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "GROUP_FIXTURES"
        "FIXTURES;LABELS;FEATURES;KNOWN_FEATURES;REASONS;SUBSTITUTIONS")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/cases)
    if(ELFHASH_SANITIZE)
        set(sanitize true)
    else()
        set(sanitize false)
    endif()
    set(substitutions)
    foreach(s IN LISTS arg_SUBSTITUTIONS)
        string(REGEX REPLACE "^([^=]+)=(.*)$" "\"\\1\": \"\\2\"" s "${s}")
        list(APPEND substitutions "${s}")
    endforeach()
    list(JOIN substitutions ",\n    " substitutions)
    set(features)
    foreach(f IN LISTS arg_FEATURES)
        list(APPEND features "\"${f}\"")
    endforeach()
    list(JOIN features ", " features)
    set(known)
    foreach(f IN LISTS arg_KNOWN_FEATURES)
        list(APPEND known "\"${f}\"")
    endforeach()
    list(JOIN known ", " known)
    set(reasons)
    foreach(r IN LISTS arg_REASONS)
        string(REGEX REPLACE "^([^=]+)=(.*)$" "\"\\1\": \"\\2\"" r "${r}")
        list(APPEND reasons "${r}")
    endforeach()
    list(JOIN reasons ",\n    " reasons)
    file(GENERATE OUTPUT ${out}.json CONTENT "{
  \"cases\": \"${root}\",
  \"out\": \"${out}\",
  \"sanitize\": ${sanitize},
  \"features\": [${features}],
  \"known_features\": [${known}],
  \"reasons\": {
    ${reasons}
  },
  \"substitutions\": {
    ${substitutions}
  }
}
")
    file(GLOB_RECURSE cases CONFIGURE_DEPENDS RELATIVE ${root} ${root}/*.test)
    foreach(case IN LISTS cases)
        string(REGEX REPLACE "\\.test$" "" name "${case}")
        string(REPLACE "/" "_" name "${name}")
        # -S: the runner needs the standard library alone, and the site
        # module's start would cost it half as much again.
        add_test(NAME ${prefix}_${name}
            COMMAND ${ELFHASH_PYTHON3_EXECUTABLE} -S ${PROJECT_SOURCE_DIR}/tests/cli/run_case.py
                ${out}.json ${root}/${case})
        # The runner keeps each case's own time limit; this is in case it
        # cannot.
        set_tests_properties(${prefix}_${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
        set(fixtures ${arg_FIXTURES})
        if(arg_GROUP_FIXTURES)
            string(REGEX REPLACE "/.*" "" group "${case}")
            list(APPEND fixtures ${arg_GROUP_FIXTURES}_${group})
        endif()
        if(fixtures)
            set_tests_properties(${prefix}_${name} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
        endif()
        if(arg_LABELS)
            set_tests_properties(${prefix}_${name} PROPERTIES LABELS "${arg_LABELS}")
        endif()
    endforeach()
endfunction()
