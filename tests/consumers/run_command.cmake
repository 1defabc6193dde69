# SPDX-License-Identifier: MIT
# For the scripts that configure and build a user's project and judge what
# they print.

# Runs a command that must succeed (EXPECT 0) or fail (EXPECT 1) and whose
# output must match OUTPUT; the output is left in run_output.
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
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

# A pattern that matches TEXT as CMake prints it in a message: it breaks
# long lines at any space, and indents them.
function(message_words out text)
    string(REGEX REPLACE "([][()*+?.^$|\\])" "\\\\\\1" pattern "${text}")
    string(REPLACE " " "[ \n]+" pattern "${pattern}")
    set(${out} "${pattern}" PARENT_SCOPE)
endfunction()
