# SPDX-License-Identifier: MIT
# The build refuses an include that runs upward: a unit of each layer that
# includes a header of the layer above it does not compile, for want of the
# header, where one that includes a header of a layer below it does.  repair/
# and report/ both stand on loader/ and see nothing of each other: the
# findings of a fix that report/ prints are loader/'s.  Each probe is a
# target of its own, built only by its test.
set(elfhash_layer_probes
    # layer | a header above it, or beside it | a header below it, or its own
    "elfhash_os|elf/elf_file.hpp|os/input_error.hpp"
    "elfhash_threads|tables/hash_table.hpp|threads/helper_threads.hpp"
    "elfhash_elf|tables/hash_table.hpp|elf/region.hpp"
    "elfhash_tables|loader/file_tables.hpp|elf/elf_file.hpp"
    "elfhash_loader|repair/file_repair.hpp|tables/hash_table.hpp"
    "elfhash_repair|report/printer.hpp|loader/file_tables.hpp"
    "elfhash_report|command/options.hpp|loader/table_fix.hpp"
    "elfhash_report|repair/file_repair.hpp|loader/version_hash_fix.hpp")
foreach(probe IN LISTS elfhash_layer_probes)
    string(REPLACE "|" ";" probe "${probe}")
    list(GET probe 0 layer)
    foreach(direction upward downward)
        if(direction STREQUAL upward)
            list(GET probe 1 path)
        else()
            list(GET probe 2 path)
        endif()
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tools/${path})
            message(FATAL_ERROR "elfhash: the layer probe's header tools/${path} is gone")
        endif()
        get_filename_component(header ${path} NAME)
        get_filename_component(stem ${path} NAME_WE)
        set(target ${direction}_${layer}_${stem})
        set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
        file(WRITE ${source} "#include \"${header}\"\n")
        add_library(${target} OBJECT EXCLUDE_FROM_ALL ${source})
        target_link_libraries(${target} PRIVATE ${layer})
        add_test(NAME layers_${direction}_include_in_${layer}_of_${stem}
            COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --target ${target})
        # Builds of the one tree run one at a time.
        set_tests_properties(layers_${direction}_include_in_${layer}_of_${stem} PROPERTIES
            RESOURCE_LOCK build_tree)
        if(direction STREQUAL upward)
            set_tests_properties(layers_${direction}_include_in_${layer}_of_${stem} PROPERTIES
                PASS_REGULAR_EXPRESSION "${header}.*(No such file or directory|file not found)")
        endif()
    endforeach()
endforeach()
