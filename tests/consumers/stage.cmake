# SPDX-License-Identifier: MIT
# Fixture of the consumer tests: installs the build tree, then moves the
# installed tree elsewhere.  The consumers see only the moved copy, so any
# path fixed at install time breaks them.
#   cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -P stage.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} ${config_args}
        --prefix ${WORK_DIR}/installed
    OUTPUT_QUIET
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cmake --install failed: ${failed}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/moved)
file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved/prefix)
