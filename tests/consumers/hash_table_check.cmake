# SPDX-License-Identifier: MIT
# elfhash_check() as a user meets it: the project in hash_table_check/ is
# configured and built, then its checks must pass on the sound library and
# fail on lld's, both as CTest tests and as POST_BUILD steps, saying what to
# do; a failed POST_BUILD step keeps a copy of the library, and fails again
# on the next build.  The copy of lld's fixed after its link (FIX) passes.
# The targets without dynamic tables are skipped.
#   cmake -DWORK_DIR=... -DGENERATOR=... -DCC=...
#         -DCONSUME=find_package -DPREFIX=...  |  -DCONSUME=add_subdirectory -DSOURCE_DIR=...
#         -P hash_table_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
# The messages matched below escape names as the C locale has them shown.
set(ENV{LC_ALL} C)

include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

if(CONSUME STREQUAL "find_package")
    set(consume -DELFHASH_CONSUME=find_package -DELFHASH_PREFIX=${PREFIX})
else()
    set(consume -DELFHASH_CONSUME=add_subdirectory -DELFHASH_SOURCE_DIR=${SOURCE_DIR})
endif()
set(build ${WORK_DIR}/build)
set(skipped)
foreach(skip "archive): skipped, static" "objects): skipped, object"
        "headers): skipped, interface" "default_kind): skipped, static")
    message_words(skip "-- elfhash_check(${skip} libraries have no dynamic hash tables\n")
    string(APPEND skipped ".*${skip}")
endforeach()
run("configuring" 0 "${skipped}" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/hash_table_check
    -B ${build} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CC} ${consume})
run("building" 0 "liblld_fixed[.]so: section [0-9]+ [(][.]hash, SysV[)]: [1-9][0-9]* unreachable: fixed, "
    ${CMAKE_COMMAND} --build ${build} --parallel 2)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${build} -N OUTPUT_VARIABLE tests)
if(NOT tests MATCHES "elfhash_check_bfd\n.*elfhash_check_lld\n"
        OR tests MATCHES "elfhash_check_(archive|objects|headers|default_kind)")
    message(FATAL_ERROR "not the tests of the shared libraries alone:\n${tests}")
endif()

# What the command says of lld's table: the names with high bytes are
# unreachable (status 1, not a file it cannot read).
set(unreachable "lld[^\n]*: [1-9][0-9]* unreachable\n.*unreachable: symbol [0-9]+ \"na\\\\xc3\\\\xafve_caf\\\\xc3\\\\xa9\"")
run("the sound library's test" 0 "elfhash_check_bfd [.]+ *Passed"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_bfd$" --output-on-failure)
message_words(fix_first "What to do: fix it after each link with elfhash_check(TARGET FIX), or once with elfhash --fix")
message_words(relink "; or relink it with GNU ld, gold or mold")
set(what_to_do "${fix_first}.*${relink}")
run("lld's library's test" 1 "elfhash_check_lld [.]+[*]*Failed.*${unreachable}.*${what_to_do}"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_lld$" --output-on-failure)
run("the fixed library's test" 0 "elfhash_check_lld_fixed [.]+ *Passed"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_lld_fixed$" --output-on-failure)
# A sound link drops the copy an earlier failure kept.
set(kept ${build}/libbfd_post_build.so.elfhash-failed)
file(WRITE ${kept} "stale")
run("building the sound library with its POST_BUILD check" 0 ""
    ${CMAKE_COMMAND} --build ${build} --target bfd_post_build)
if(EXISTS ${kept})
    message(FATAL_ERROR "the sound link left ${kept}")
endif()
set(kept ${build}/liblld_post_build.so.elfhash-failed)
message_words(kept_as "the file as linked is kept as ${kept}")
foreach(time first second)
    run("building lld's library with its POST_BUILD check, the ${time} time" 1
        "${unreachable}.*${kept_as}.*${what_to_do}"
        ${CMAKE_COMMAND} --build ${build} --target lld_post_build)
    if(NOT EXISTS ${kept})
        message(FATAL_ERROR "the failed POST_BUILD check kept no ${kept}")
    endif()
endforeach()
