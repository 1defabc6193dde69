# SPDX-License-Identifier: MIT
# elfhash_check() in its test form stops configuring wherever CTest would
# never run the test, and not where it would, whatever the order of the
# calls: each case is a project configured with the installed package.
#   cmake -DWORK_DIR=... -DGENERATOR=... -DCC=... -DPREFIX=... -P check_testing_enabled.cmake
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# A project whose CMakeLists.txt ends with BODY (sub/CMakeLists.txt holds
# SUB), configured with the OPTIONS that follow: it must fail (EXPECT 1)
# with the message that testing is not enabled in the directory NOT_IN, or
# succeed (EXPECT 0) with the tests TESTS (a regex of `ctest -N`'s output).
function(case name expect not_in_or_tests body sub)
    set(project ${WORK_DIR}/${name})
    file(WRITE ${project}/foo.c "int foo(void) { return 1; }\n")
    file(WRITE ${project}/sub/CMakeLists.txt "${sub}\n")
    file(WRITE ${project}/CMakeLists.txt
        "cmake_minimum_required(VERSION 3.21)\n"
        "project(${name} LANGUAGES C)\n"
        "find_package(elfhash 1 CONFIG REQUIRED)\n"
        "add_library(foo SHARED foo.c)\n"
        "${body}\n")
    set(configure ${CMAKE_COMMAND} -S ${project} -B ${project}/build -G ${GENERATOR}
        -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${PREFIX} ${ARGN})
    if(expect EQUAL 1)
        message_words(message "elfhash_check(foo) made the test elfhash_check_foo, but testing is not enabled in ${project}${not_in_or_tests}, so CTest would never run it.")
        run("${name}: configuring" 1 "${message}" ${configure})
    else()
        run("${name}: configuring" 0 "" ${configure})
        run("${name}: listing the tests" 0 "${not_in_or_tests}"
            ${CMAKE_CTEST_COMMAND} --test-dir ${project}/build -N)
    endif()
endfunction()

set(test "\n  Test +#1: elfhash_check_foo\n\nTotal Tests: 1\n")
set(none "\nTotal Tests: 0\n")
case(no_testing 1 "" "elfhash_check(foo)" "")
case(enable_testing_after 0 "${test}" "elfhash_check(foo)\nenable_testing()" "")
case(include_ctest_after 0 "${test}" "elfhash_check(foo)\ninclude(CTest)" "")
case(build_testing_off 0 "${none}" "include(CTest)\nelfhash_check(foo)" "" -DBUILD_TESTING=OFF)
case(in_subdirectory 0 "${test}" "enable_testing()\nadd_subdirectory(sub)" "elfhash_check(foo)")
case(subdirectory_first 1 "/sub" "add_subdirectory(sub)\nenable_testing()" "elfhash_check(foo)")
case(only_subdirectory 1 "" "add_subdirectory(sub)" "enable_testing()\nelfhash_check(foo)")
case(post_build 0 "${none}" "elfhash_check(foo POST_BUILD)" "")
