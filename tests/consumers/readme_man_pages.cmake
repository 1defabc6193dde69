# SPDX-License-Identifier: MIT
# Every `man -l PAGE` of the README renders (check_man.cmake), with build/
# standing for this build tree and DIR/ for an installed prefix.
#   cmake -DMAN=... -DREADME=... -DBUILD_DIR=... -DPREFIX=... -P readme_man_pages.cmake
file(READ ${README} readme)
string(REGEX MATCHALL "man -l [^ `]+" commands "${readme}")
if(NOT commands)
    message(FATAL_ERROR "${README} has no `man -l`")
endif()
list(REMOVE_DUPLICATES commands)
foreach(command IN LISTS commands)
    string(REGEX REPLACE "^man -l " "" page "${command}")
    if(page MATCHES "^build/(.*)")
        set(file ${BUILD_DIR}/${CMAKE_MATCH_1})
    elseif(page MATCHES "^DIR/(.*)")
        set(file ${PREFIX}/${CMAKE_MATCH_1})
    else()
        message(FATAL_ERROR "${README}: `${command}` is neither in build/ nor in DIR/")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DMAN=${MAN} -DPAGE=${file} -DSECTIONS=NAME
            -P ${CMAKE_CURRENT_LIST_DIR}/check_man.cmake
        RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${README}: `${command}` (${file}) does not render")
    endif()
endforeach()
