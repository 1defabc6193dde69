# SPDX-License-Identifier: MIT
# Flags for working on elfhash itself.  They are attached to our own targets
# through elfhash_developer_flags(), never to anything a consumer links.
function(elfhash_developer_flags target)
    if(ELFHASH_DEVELOPER AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
            -Wshadow -Wcast-qual -Werror)
    endif()
endfunction()

# Sanitizers over everything this project builds (a developer preset turns
# them on; consumers never see them): ASan and UBSan, or else those that
# ELFHASH_SANITIZERS names, such as thread, which cannot go with address.
# The tests treat every sanitizer build alike: its runtime replaces the
# allocator and reserves more address space than any limit.
option(ELFHASH_SANITIZE "Build with sanitizers (ELFHASH_SANITIZERS)" OFF)
set(ELFHASH_SANITIZERS "address,undefined" CACHE STRING
    "The -fsanitize= list of an ELFHASH_SANITIZE build")
if(ELFHASH_SANITIZE)
    add_compile_options(-fsanitize=${ELFHASH_SANITIZERS} -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ELFHASH_SANITIZERS})
endif()
