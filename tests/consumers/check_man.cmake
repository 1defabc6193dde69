# SPDX-License-Identifier: MIT
# The installed manual page renders, man reports no warning about it, and
# it has each of the sections.
#   cmake -DMAN=... -DPAGE=... -DSECTIONS=<list> -P check_man.cmake
if(NOT MAN)
    message(FATAL_ERROR "man not found (Debian: man-db and groff-base)")
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l ${PAGE}
    OUTPUT_VARIABLE page
    ERROR_VARIABLE warnings
    RESULT_VARIABLE failed)
if(failed OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man --warnings -l ${PAGE} (${failed}):\n${warnings}")
endif()
foreach(section IN LISTS SECTIONS)
    if(NOT page MATCHES "\n${section}\n")
        message(FATAL_ERROR "no ${section} section in the rendered page:\n${page}")
    endif()
endforeach()
