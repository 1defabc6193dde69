# SPDX-License-Identifier: MIT
# The README's elfhash_check() example, pasted as written: the first cmake
# block after the heading of "Checking a target's hash tables" is the whole
# CMakeLists.txt of a project, beside a foo.c and a bar.c that export the
# names of hash_table_check/names.c.  Linked as the compiler links by
# default its checks pass; linked by lld with a SysV table only (lld 14
# files the names with high bytes wrongly), the test of foo fails and so does
# the build of bar, which keeps the program it linked.
#   cmake -DREADME=... -DWORK_DIR=... -DGENERATOR=... -DCC=... -DPREFIX=...
#         -P readme_check_example.cmake
# An empty PREFIX is the system's (the Debian packages).
file(REMOVE_RECURSE ${WORK_DIR})
# The messages matched below escape names as the C locale has them shown.
set(ENV{LC_ALL} C)
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(READ ${README} readme)
set(heading "\n### Checking a target's hash tables")
string(FIND "${readme}" "${heading}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${README} has no heading '${heading}'")
endif()
string(SUBSTRING "${readme}" ${at} -1 readme)
if(NOT readme MATCHES "\n```cmake\n([^`]*)```\n")
    message(FATAL_ERROR "${README}: no cmake block after '${heading}'")
endif()
set(project ${WORK_DIR}/project)
file(WRITE ${project}/CMakeLists.txt "${CMAKE_MATCH_1}")
file(READ ${CMAKE_CURRENT_LIST_DIR}/hash_table_check/names.c names)
file(WRITE ${project}/foo.c "${names}")
file(WRITE ${project}/bar.c "${names}\nint main(void) { return 0; }\n")

set(options -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CC})
if(PREFIX)
    list(APPEND options -DCMAKE_PREFIX_PATH=${PREFIX})
endif()

set(build ${WORK_DIR}/sound)
run("configuring the example" 0 "" ${CMAKE_COMMAND} -S ${project} -B ${build} ${options})
run("building the example" 0 "" ${CMAKE_COMMAND} --build ${build})
run("testing the example" 0 "elfhash_check_foo [.]+ *Passed"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)

# bar exports its names too (-rdynamic), so that its table has them.
set(build ${WORK_DIR}/lld)
set(lld "-fuse-ld=lld -Wl,--hash-style=sysv")
run("configuring the example linked by lld" 0 "" ${CMAKE_COMMAND} -S ${project} -B ${build}
    ${options} "-DCMAKE_SHARED_LINKER_FLAGS=${lld}" "-DCMAKE_EXE_LINKER_FLAGS=${lld} -rdynamic")
run("building foo" 0 "" ${CMAKE_COMMAND} --build ${build} --target foo)
set(unreachable "unreachable: symbol [0-9]+ \"na\\\\xc3\\\\xafve_caf\\\\xc3\\\\xa9\"")
# The advice names the target, and a file that is there.
message_words(fix_foo "What to do: fix it after each link with elfhash_check(foo FIX), or once with elfhash --fix ${build}/libfoo.so")
message_words(relink "; or relink it with GNU ld, gold or mold")
message_words(gnu_only "; or link it with -Wl,--hash-style=gnu, as only its SysV table is unsound.")
run("testing foo linked by lld" 1 "elfhash_check_foo [.]+[*]*Failed.*${unreachable}.*${fix_foo}.*${relink}.*${gnu_only}"
    ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
set(kept ${build}/bar.elfhash-failed)
message_words(kept_as "the file as linked is kept as ${kept}")
message_words(fix_bar "What to do: fix it after each link with elfhash_check(bar FIX) in place of POST_BUILD (elfhash --fix --dry-run ${kept} shows what that changes)")
run("building bar linked by lld" 1 "${unreachable}.*${kept_as}.*${fix_bar}.*${relink}.*${gnu_only}"
    ${CMAKE_COMMAND} --build ${build})
if(NOT EXISTS ${build}/bar.elfhash-failed)
    message(FATAL_ERROR "the failed check of bar kept no ${build}/bar.elfhash-failed")
endif()
