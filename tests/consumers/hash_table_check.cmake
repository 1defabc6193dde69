# SPDX-License-Identifier: MIT
# elfhash_check() as a user meets it: the project in hash_table_check/ is
# configured and built, then its checks must pass on the sound library and
# fail on lld's, both as CTest tests and as POST_BUILD steps.
#   cmake -DWORK_DIR=... -DGENERATOR=... -DCC=...
#         -DCONSUME=find_package -DPREFIX=...  |  -DCONSUME=add_subdirectory -DSOURCE_DIR=...
#         -P hash_table_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})

# Runs a command that must succeed (EXPECT 0) or fail (EXPECT 1) and whose
# output must match OUTPUT.
function(run what expect output)
    execute_process(COMMAND ${ARGN}
        OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(expect EQUAL 0 AND NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${ARGN}\n${out}")
    elseif(expect EQUAL 1 AND status EQUAL 0)
        message(FATAL_ERROR "${what} succeeded, but should have failed:\n${ARGN}\n${out}")
    endif()
    if(NOT out MATCHES "${output}")
        message(FATAL_ERROR "${what}: no match for '${output}' in the output:\n${out}")
    endif()
endfunction()

if(CONSUME STREQUAL "find_package")
    set(consume -DELFHASH_CONSUME=find_package -DELFHASH_PREFIX=${PREFIX})
else()
    set(consume -DELFHASH_CONSUME=add_subdirectory -DELFHASH_SOURCE_DIR=${SOURCE_DIR})
endif()
set(build ${WORK_DIR}/build)
run("configuring" 0 "" ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/hash_table_check
    -B ${build} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CC} ${consume})
run("building" 0 "" ${CMAKE_COMMAND} --build ${build} --parallel 2)

# What the command says of lld's table: the names with high bytes are
# unreachable (status 1, not a file it cannot read).
set(unreachable "lld[^\n]*: [1-9][0-9]* unreachable\n.*unreachable: symbol [0-9]+ \"na\\\\xc3\\\\xafve_caf\\\\xc3\\\\xa9\"")
run("the sound library's test" 0 "elfhash_check_bfd [.]+ *Passed"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_bfd$" --output-on-failure)
run("lld's library's test" 1 "elfhash_check_lld [.]+[*]*Failed.*${unreachable}"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_lld$" --output-on-failure)
run("building the sound library with its POST_BUILD check" 0 ""
    ${CMAKE_COMMAND} --build ${build} --target bfd_post_build)
run("building lld's library with its POST_BUILD check" 1 "${unreachable}"
    ${CMAKE_COMMAND} --build ${build} --target lld_post_build)
