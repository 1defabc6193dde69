# SPDX-License-Identifier: MIT
# The shared library and the C program linked to the archive need no C++
# runtime, and the C program no libelfhash; the C++ program loads the shared
# library exactly when it is linked to it.
#   cmake -DREADELF=... [-DLIBRARY=...] [-DC_PROGRAM=...] -DCXX_PROGRAM=...
#         -DCXX_LOADS_ELFHASH=ON|OFF -P check_needed.cmake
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
if(C_PROGRAM)
    needed(${C_PROGRAM} libs)
    if(libs MATCHES "libelfhash")
        message(FATAL_ERROR "${C_PROGRAM} loads libelfhash, but is linked to the archive: ${libs}")
    endif()
endif()
needed(${CXX_PROGRAM} libs)
if(CXX_LOADS_ELFHASH AND NOT libs MATCHES "\\[libelfhash\\.so\\.1\\]")
    message(FATAL_ERROR "${CXX_PROGRAM} does not load libelfhash.so.1: ${libs}")
elseif(NOT CXX_LOADS_ELFHASH AND libs MATCHES "libelfhash")
    message(FATAL_ERROR "${CXX_PROGRAM} loads libelfhash, but is linked to the archive: ${libs}")
endif()
