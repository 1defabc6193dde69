# SPDX-License-Identifier: MIT
# One row of the table of parent configurations: the parent project in
# parent/ built with the row's C and C++ settings, elfhash inside it or (top
# level) configured, built and installed on its own with the same settings.
# The parent's tests then run.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -DREADELF=...
#         -DHOW=add_subdirectory|FetchContent|top_level -DCC=... -DCXX=...
#         -DC_STANDARD=... -DCXX_STANDARD=... -DEXTENSIONS=ON|OFF
#         -DCMP0128=OLD|NEW -DSHARED_LIBS=ON|OFF|- -P parent_row.cmake
# SHARED_LIBS is the parent's BUILD_SHARED_LIBS, - for none.  The parent's
# install tree must then hold its own programs and nothing of elfhash.
file(REMOVE_RECURSE ${WORK_DIR})
set(settings
    -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CC}
    -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_C_STANDARD=${C_STANDARD}
    -DCMAKE_CXX_STANDARD=${CXX_STANDARD}
    -DCMAKE_C_EXTENSIONS=${EXTENSIONS}
    -DCMAKE_CXX_EXTENSIONS=${EXTENSIONS}
    -DCMAKE_POLICY_DEFAULT_CMP0128=${CMP0128}
    # A C-only warning too: the parent's C flags must not reach our C++.
    "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror -Wstrict-prototypes"
    "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror"
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)

function(run what)
    execute_process(COMMAND ${ARGN}
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${what} failed:\n${ARGN}\n${output}")
    endif()
endfunction()

# The routine's compile gets one -std=, ours, whatever C standard is set.
function(check_routine_compile build_dir)
    file(READ ${build_dir}/compile_commands.json commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
        string(JSON file GET "${commands}" ${i} file)
        if(file MATCHES "/src/elf_hash\\.cpp$")
            string(JSON command GET "${commands}" ${i} command)
            string(REGEX MATCHALL "-std=[^ ]+" std "${command}")
            if(NOT std STREQUAL "-std=c++17")
                message(FATAL_ERROR "elf_hash.cpp is compiled with ${std}:\n${command}")
            endif()
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no compile of elf_hash.cpp in ${build_dir}")
endfunction()

set(parent_options)
if(HOW STREQUAL "top_level")
    # Our own C++ targets (the command) are built too: they need C++17 under
    # any CMAKE_CXX_STANDARD.
    run("configuring elfhash" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/elfhash
        ${settings} -DELFHASH_BUILD_TESTS=OFF -DELFHASH_BUILD_TOOLS=ON)
    run("building elfhash" ${CMAKE_COMMAND} --build ${WORK_DIR}/elfhash --parallel 2)
    run("installing elfhash" ${CMAKE_COMMAND} --install ${WORK_DIR}/elfhash
        --prefix ${WORK_DIR}/prefix)
    check_routine_compile(${WORK_DIR}/elfhash)
    list(APPEND parent_options -DELFHASH_CONSUME=find_package -DELFHASH_PREFIX=${WORK_DIR}/prefix)
else()
    list(APPEND parent_options -DELFHASH_CONSUME=${HOW} -DELFHASH_SOURCE_DIR=${SOURCE_DIR})
endif()

if(NOT SHARED_LIBS STREQUAL "-")
    list(APPEND parent_options -DBUILD_SHARED_LIBS=${SHARED_LIBS})
endif()

run("configuring the parent" ${CMAKE_COMMAND}
    -S ${CMAKE_CURRENT_LIST_DIR}/parent -B ${WORK_DIR}/parent
    ${settings} ${parent_options} -DREADELF=${READELF})
run("building the parent" ${CMAKE_COMMAND} --build ${WORK_DIR}/parent --parallel 2)
if(NOT HOW STREQUAL "top_level")
    check_routine_compile(${WORK_DIR}/parent)
endif()
run("testing the parent" ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/parent
    --output-on-failure)

run("installing the parent" ${CMAKE_COMMAND} --install ${WORK_DIR}/parent
    --prefix ${WORK_DIR}/parent_prefix)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/parent_prefix
    ${WORK_DIR}/parent_prefix/*)
list(SORT installed)
set(programs bin/cxx_program)
if(NOT SHARED_LIBS STREQUAL "ON")
    list(APPEND programs bin/c_static)
endif()
list(SORT programs)
if(NOT installed STREQUAL programs)
    message(FATAL_ERROR "the parent's install tree holds '${installed}', not just '${programs}'")
endif()
