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

# Address and undefined-behaviour sanitizers over everything this project
# builds (a developer preset turns it on; consumers never see it).
option(ELFHASH_SANITIZE "Build with ASan and UBSan" OFF)
if(ELFHASH_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
