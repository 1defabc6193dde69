# SPDX-License-Identifier: MIT
# Shared by the consumer projects: hash_test.cpp linked to one of our
# targets, built with strict warnings of the consumer's own, and run as a
# test of the consumer project.
function(elfhash_hash_test name library)
    add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/hash_test.cpp)
    target_link_libraries(${name} PRIVATE ${library})
    set_target_properties(${name} PROPERTIES
        CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${name} PRIVATE
            -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Werror)
    endif()
    add_test(NAME ${name} COMMAND ${name})
endfunction()

# The target elfhash::elfhash must be, and that it adds no compile options,
# features or definitions to its users.
function(elfhash_check_targets expect_shared expect_static)
    get_target_property(type elfhash::elfhash TYPE)
    if(expect_shared)
        set(expected SHARED_LIBRARY)
    else()
        set(expected STATIC_LIBRARY)
    endif()
    if(NOT type STREQUAL expected)
        message(FATAL_ERROR "elfhash::elfhash is a ${type}, expected ${expected}")
    endif()
    if(expect_static AND NOT TARGET elfhash::elfhash_static)
        message(FATAL_ERROR "no elfhash::elfhash_static")
    endif()
    foreach(target elfhash::elfhash elfhash::elfhash_static)
        if(TARGET ${target})
            foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
                             INTERFACE_COMPILE_DEFINITIONS)
                get_target_property(value ${target} ${property})
                if(value)
                    message(FATAL_ERROR "${target} imposes ${property}: ${value}")
                endif()
            endforeach()
        endif()
    endforeach()
endfunction()
