# SPDX-License-Identifier: MIT
# cpack makes a tarball holding every installed file, under one top directory
# named after the package and version.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=...
#         -DNAME=... -DVERSION=... -DFILES=<paths relative to the prefix>
#         -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(config_args)
if(CONFIG)
    set(config_args -C ${CONFIG})
endif()
execute_process(
    COMMAND ${CMAKE_CPACK_COMMAND} -G TGZ ${config_args}
        --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()

file(GLOB tgz ${WORK_DIR}/*.tar.gz)
list(LENGTH tgz tgzs)
if(NOT tgzs EQUAL 1)
    message(FATAL_ERROR "expected one .tar.gz, got: ${tgz}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${tgz} OUTPUT_VARIABLE tgz_files
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot list ${tgz}")
endif()
string(REPLACE "." "\\." top_re "${NAME}-${VERSION}-")
foreach(f IN LISTS FILES)
    string(REPLACE "." "\\." f_re "${f}")
    if(NOT tgz_files MATCHES "(^|\n)${top_re}[^/\n]+/${f_re}\n")
        message(FATAL_ERROR "${tgz} has no ${f}:\n${tgz_files}")
    endif()
endforeach()

# The tarball's pkg-config file finds its prefix from its own directory.
file(ARCHIVE_EXTRACT INPUT ${tgz} DESTINATION ${WORK_DIR}/unpacked PATTERNS "*/elfhash.pc")
file(GLOB_RECURSE pc ${WORK_DIR}/unpacked/*/elfhash.pc)
file(READ "${pc}" pc_text)
if(NOT pc_text MATCHES "(^|\n)prefix=\\\${pcfiledir}/")
    message(FATAL_ERROR "${tgz}: elfhash.pc does not find its prefix from its directory:\n${pc_text}")
endif()
