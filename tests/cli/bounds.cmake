# SPDX-License-Identifier: MIT
# Crafted files that once drove memory, output or time far past the input's
# size, each now held to numbers: its peak memory beyond the file's own
# pages (/usr/bin/time), its output per byte of the file, its longest line,
# and the CPU time it may take (ulimit -t: a bound on its work that a busy
# machine does not stretch).  Then walks that meet swapped entries, memory
# that runs out from any allocation on, and a small loadable file whose
# names cost more than its size allows, within the budget's floor.
find_program(ELFHASH_TIME time PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ELFHASH_TIME AND ELFHASH_DEVELOPER)
    message(FATAL_ERROR "elfhash: /usr/bin/time (Debian package time) measures the peak memory of the bounds tests")
endif()

# The sanitizers' shadow memory is no measure of the command's, and they
# are slower.
if(ELFHASH_SANITIZE OR NOT ELFHASH_TIME)
    set(bounds_cpu 60)
else()
    set(bounds_cpu 5)
endif()

# cli_bounded(NAME CASE [expect.sh-ARGS...] -- elfhash-ARGS...): the crafted
# file CASE of make_hostile, last on elfhash's command line, within 64 MiB
# of memory beyond its size and bounds_cpu seconds of CPU time.
function(cli_bounded name case)
    list(FIND ARGN -- end)
    list(SUBLIST ARGN 0 ${end} expect_args)
    math(EXPR end "${end} + 1")
    list(SUBLIST ARGN ${end} -1 elfhash_args)
    set(file ${fixtures}/bounds-${name}.so)
    set(limits --cpu-limit ${bounds_cpu})
    if(NOT ELFHASH_SANITIZE AND ELFHASH_TIME)
        list(APPEND limits --peak-memory ${file} 64)
    endif()
    cli_test(bounds_${name} --hostile $<TARGET_FILE:make_hostile> ${case} ${file} ${limits}
        ${expect_args} -- ${elfhash} ${elfhash_args} ${file})
endfunction()

# D1: 8,000 unreachable symbols share one version of 128 KiB (372 KB).  The
# version is cut as names are, whole once, short where it comes again.
set(unreachable_x "^  unreachable: symbol [0-9]+ \"x@@V")
cli_bounded(shared_version_check shared-version --status 1
    --out ": 8000 symbols checked, 1 bucket, longest chain 0: 8000 unreachable$"
    --out "^  unreachable: symbol 1 \"x@@V{4096}\"\\.\\.\\. \\(version of 131072 bytes\\) \\(hash 0000078, bucket 0\\): not in its bucket's chain$"
    --out "^  unreachable: symbol 8000 \"x@@V{64}\"\\.\\.\\. \\(version of 131072 bytes, as above\\) \\(hash 0000078, bucket 0\\): not in its bucket's chain$"
    --out-ratio ${fixtures}/bounds-shared_version_check.so 8 --max-line 9216
    -- --check)
cli_bounded(shared_version_json shared-version --status 1
    --out "^\\{\"type\":\"unreachable\",.*\"index\":8000,\"name\":\"x\",\"name_length\":1,\"version\":\"V{64}\",\"version_length\":131072,\"version_repeated\":true,"
    --out-ratio ${fixtures}/bounds-shared_version_json.so 16 --max-line 16384
    -- --check --format=json)
# A lookup lists the symbols of the name as far as its line has room.
cli_bounded(shared_version_lookup shared-version --status 1
    --out ": \"x\": hash 0000078, bucket 0, 0 compared: not found. its symbol table \\(section 2\\) has symbol 1 x@@V{4096}\\.\\.\\. \\(version of 131072 bytes\\): the name has another default version, symbol 2 x@@V{4096}\\.\\.\\. \\(version of 131072 bytes\\): the name has another default version, and 7998 more$"
    --max-line 9216
    -- --lookup x)
# D2: 60,000 unreachable symbols share one name of 4096 bytes 0x01 (1.7 MB).
# The cut counts the escapes.
cli_bounded(shared_name_check shared-long-name --status 1
    --out "^  unreachable: symbol 1 \"(\\\\x01){1024}\"\\.\\.\\. \\(4096 bytes\\) \\(hash [0-9a-f]{7}, bucket 0\\): not in its bucket's chain$"
    --out "^  unreachable: symbol 60000 \"(\\\\x01){16}\"\\.\\.\\. \\(4096 bytes, as above\\) \\(hash [0-9a-f]{7}, bucket 0\\): not in its bucket's chain$"
    --out-ratio ${fixtures}/bounds-shared_name_check.so 8 --max-line 9216
    -- --check)
cli_bounded(shared_name_json shared-long-name --status 1
    --out "^\\{\"type\":\"table\",.*\"verdict\":\"unsound\",\"unreachable\":60000\\}$"
    --out-ratio ${fixtures}/bounds-shared_name_json.so 16 --max-line 16384
    -- --check --format=json)
# D3: 2,000 symbol tables, each with its versym table, all of one version of
# index 32,767: the versions take memory by their records, not their index.
cli_bounded(versions_per_table versions-per-table --status 0
    --out "^.*: section 6002 \\(\\.hash, SysV\\): 1 symbol checked, 1 bucket, longest chain 1: sound$"
    -- --check)
# D4: 4,000 symbol tables over one chain of 24,000 version definitions: it
# is read once.
cli_bounded(shared_verdef shared-verdef --status 0
    --out "^.*: section 12002 \\(\\.hash, SysV\\): 1 symbol checked, 1 bucket, longest chain 1: sound$"
    -- --check)
# D5: 8,000 string tables at one offset, of 8 MiB, 8 MiB - 1, ..., whose one
# zero is their first byte: one search finds the last zero of them all.
cli_bounded(string_table_sizes string-table-sizes --status 0
    --out "^.*: section 24000 \\(\\.hash, SysV\\): 1 symbol checked, 1 bucket, longest chain 1: sound$"
    -- --check)
# D6: 500,000 symbols a@V in one chain, and a lookup of a@W.
cli_bounded(one_name_chain one-name-chain --status 1
    --out ": \"a@W\": hash [0-9a-f]{7}, bucket 0, 500000 compared: not found. passed over symbol 500000 a@@V: other version. passed over symbol 499999 a@V: other version. .*. and [0-9]+ more passed over$"
    --max-line 9216
    -- --lookup a@W)
# D13: a million versym sections, each linked to a section of its own, and no
# hash table: only those of hash sections' symbol tables are kept.
cli_bounded(version_sections version-sections --status 0 --out ": no hash table$" -- --check)
# D12: names of 65.5 MB hashed in all, from a file of 146 KB: within the
# floor of the budget, so checked, at the cost of the floor's work at most.
cli_bounded(suffix_names_at_floor suffix-names-at-floor --status 0
    --out ": 500 symbols checked, 1 bucket, longest chain 500: sound$"
    -- --check)
# The same, linked by the linker and loaded by the loader.
cli_test(suffix_names_linked --status 0 --out "^suffix names: ok"
    -- bash ${CMAKE_CURRENT_SOURCE_DIR}/suffix_names_test.sh ${CMAKE_C_COMPILER} ${elfhash}
        $<TARGET_FILE:loader_oracle> ${CMAKE_CURRENT_BINARY_DIR}/suffix-names)

# Reports of later files wait in a temporary file past 64 KiB: eight copies of
# D2's file, 10 MB of report each, within 64 MiB beyond the files' size.
if(NOT ELFHASH_SANITIZE AND ELFHASH_TIME)
    set(waiting ${CMAKE_CURRENT_BINARY_DIR}/waiting-reports)
    cli_test(bounds_waiting_reports --status 1 --peak-memory ${waiting} 64 --err-lines 1
        --err "^elfhash: 8 files, 8 tables: 0 sound, 8 unsound, "
        -- bash -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$2\" shared-long-name \"$1/1.so\" && seq 2 8 | xargs -I@ cp \"$1/1.so\" \"$1/@.so\" && exec \"$3\" --check \"$1\"/*.so"
            - ${waiting} $<TARGET_FILE:make_hostile> ${elfhash})
endif()

# The walk: a path past PATH_MAX, an unsearchable directory, entries swapped
# for a FIFO and for a link between their listing and their check.
add_library(walk_race MODULE walk_race.c)
target_link_libraries(walk_race PRIVATE ${CMAKE_DL_LIBS})
elfhash_developer_flags(walk_race)
cli_test(walk_races --status 0 --out "^walk races: ok$"
    -- env ASAN_OPTIONS=verify_asan_link_order=0
        bash ${CMAKE_CURRENT_SOURCE_DIR}/walk_races_test.sh ${elfhash} $<TARGET_FILE:walk_race>
        ${fixtures} ${CMAKE_CURRENT_BINARY_DIR}/walk-races $<TARGET_FILE:corrupt_elf>)

# Out of memory at every point of a check of the largest shared library of
# the machine, picked when the test runs, on all its hashing threads: from
# each allocation on, as when memory is truly exhausted, and at each alone.
if(NOT ELFHASH_SANITIZE)
    get_filename_component(libdir ${host_libc} DIRECTORY)
    cli_out_of_memory(largest_library_exhausted -- --from --largest-in ${libdir} -- --check)
    cli_out_of_memory(largest_library -- --largest-in ${libdir} -- --check)
endif()
