# SPDX-License-Identifier: MIT
# cpack makes a Debian package and a tarball holding every installed file.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -DDPKG_DEB=...
#         -DNAME=... -DVERSION=... -DFILES=<paths relative to the prefix>
#         -P check_package.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(config_args)
if(CONFIG)
    set(config_args -C ${CONFIG})
endif()
execute_process(
    COMMAND ${CMAKE_CPACK_COMMAND} -G "DEB;TGZ" ${config_args}
        --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cpack failed:\n${output}")
endif()

file(GLOB deb ${WORK_DIR}/*.deb)
file(GLOB tgz ${WORK_DIR}/*.tar.gz)
list(LENGTH deb debs)
list(LENGTH tgz tgzs)
if(NOT debs EQUAL 1 OR NOT tgzs EQUAL 1)
    message(FATAL_ERROR "expected one .deb and one .tar.gz, got: ${deb} ${tgz}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${deb} OUTPUT_VARIABLE deb_files
    RESULT_VARIABLE failed)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${tgz} OUTPUT_VARIABLE tgz_files
    RESULT_VARIABLE tar_failed)
if(failed OR tar_failed)
    message(FATAL_ERROR "cannot list ${deb} or ${tgz}")
endif()
foreach(f IN LISTS FILES)
    string(REPLACE "." "\\." f_re "${f}")
    if(NOT deb_files MATCHES " \\./usr/${f_re}( ->|\n)")
        message(FATAL_ERROR "${deb} has no usr/${f}:\n${deb_files}")
    endif()
    if(NOT tgz_files MATCHES "[^/\n]+/${f_re}\n")
        message(FATAL_ERROR "${tgz} has no ${f}:\n${tgz_files}")
    endif()
endforeach()

set(expect_Package "^${NAME}$")
set(expect_Version "^${VERSION}$")
set(expect_Maintainer ".@.")
set(expect_Description "^[^\n]+\n .")
foreach(field Package Version Maintainer Description)
    execute_process(COMMAND ${DPKG_DEB} -f ${deb} ${field} OUTPUT_VARIABLE value
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT value MATCHES "${expect_${field}}")
        message(FATAL_ERROR "${deb}: ${field} is '${value}'")
    endif()
endforeach()
