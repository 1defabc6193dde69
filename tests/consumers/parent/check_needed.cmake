# SPDX-License-Identifier: MIT
# The shared library and the C program linked to the archive need no C++
# runtime; the C++ program does load the shared library.
#   cmake -DREADELF=... -DLIBRARY=... -DC_PROGRAM=... -DCXX_PROGRAM=...
#         -P check_needed.cmake
function(needed file out)
    execute_process(COMMAND ${READELF} -d -W ${file}
        OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${READELF} -d ${file} failed")
    endif()
    string(REGEX MATCHALL "Shared library: \\[[^]\n]+\\]" libs "${dynamic}")
    set(${out} "${libs}" PARENT_SCOPE)
endfunction()

foreach(file ${LIBRARY} ${C_PROGRAM})
    needed(${file} libs)
    if(libs MATCHES "libstdc\\+\\+|libc\\+\\+")
        message(FATAL_ERROR "${file} needs a C++ runtime: ${libs}")
    endif()
endforeach()
needed(${CXX_PROGRAM} libs)
if(NOT libs MATCHES "\\[libelfhash\\.so\\.1\\]")
    message(FATAL_ERROR "${CXX_PROGRAM} does not load libelfhash.so.1: ${libs}")
endif()
