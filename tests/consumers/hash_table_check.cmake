# SPDX-License-Identifier: MIT
# elfhash_check() as a user meets it: the project in hash_table_check/ is
# configured and built, then its checks must pass on the sound library and
# fail on lld's, both as CTest tests and as POST_BUILD steps, saying what to
# do; a failed POST_BUILD step keeps a copy of the library, and fails again
# on the next build.  The copy of lld's fixed after its link (FIX) passes.
# The advice names the target, a file that is there, and --hash-style=gnu
# only where the SysV table alone is at fault: not for a GNU table broken
# after its link (by CORRUPT_ELF), neither in its test nor in its FIX.
# The targets without dynamic tables are skipped.
#   cmake -DWORK_DIR=... -DGENERATOR=... -DCC=... -DCORRUPT_ELF=...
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
    -B ${build} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CC} ${consume}
    -DELFHASH_CORRUPT_ELF=${CORRUPT_ELF})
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
message_words(fix_first "What to do: fix it after each link with elfhash_check(lld FIX), or once with elfhash --fix ${build}/liblld.so")
message_words(relink "; or relink it with GNU ld, gold or mold")
message_words(gnu_only "; or link it with -Wl,--hash-style=gnu, as only its SysV table is unsound.")
run("lld's library's test" 1 "elfhash_check_lld [.]+[*]*Failed.*${unreachable}.*${fix_first}.*${relink}.*${gnu_only}"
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
# The file linked may be gone: the advice points to the copy kept.
message_words(fix_kept "What to do: fix it after each link with elfhash_check(lld_post_build FIX) in place of POST_BUILD (elfhash --fix --dry-run ${kept} shows what that changes)")
foreach(time first second)
    run("building lld's library with its POST_BUILD check, the ${time} time" 1
        "${unreachable}.*${kept_as}.*${fix_kept}.*${relink}.*${gnu_only}"
        ${CMAKE_COMMAND} --build ${build} --target lld_post_build)
    if(NOT EXISTS ${kept})
        message(FATAL_ERROR "the failed POST_BUILD check kept no ${kept}")
    endif()
endforeach()

# A GNU table at fault, which --fix cannot fix in place: neither FIX nor
# --hash-style=gnu, which would leave the loader only that table.
# (Ninja prints the link's --hash-style=gnu, and the step's -DFIX=ON.)
set(not_offered "as[ \n]+only[ \n]+its[ \n]+SysV|elfhash_check[(]gnu_broken(_fix)?[ \n]+FIX[)]|once[ \n]+with[ \n]+elfhash|shows[ \n]+what")
message_words(relink_first "What to do: relink it with GNU ld, gold or mold (-fuse-ld=bfd, -fuse-ld=gold or -fuse-ld=mold).")
run("the test of a library whose GNU table is broken" 1
    "elfhash_check_gnu_broken [.]+[*]*Failed.*GNU[)]: [^\n]*unreachable.*${relink_first}"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^elfhash_check_gnu_broken$" --output-on-failure)
if(run_output MATCHES "${not_offered}")
    message(FATAL_ERROR "the test of a GNU table --fix cannot fix offers a fix or --hash-style:\n${run_output}")
endif()
message_words(cannot "a hash table a loader uses cannot be fixed in place")
run("building a library whose GNU table cannot be fixed, with FIX" 1
    "GNU[)]: [1-9][0-9]* unreachable: cannot be fixed in place.*${cannot}.*${relink_first}"
    ${CMAKE_COMMAND} --build ${build} --target gnu_broken_fix)
if(run_output MATCHES "${not_offered}")
    message(FATAL_ERROR "FIX of a GNU table it cannot fix offers a fix or --hash-style:\n${run_output}")
endif()
