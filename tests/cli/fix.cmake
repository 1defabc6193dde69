# SPDX-License-Identifier: MIT
# Tests of --fix.  Their fixtures are libraries of 425 names, 140 of them
# with bytes of 0x80 and more, linked by lld 14 and lld 16 (whose SysV
# tables hash those bytes as signed) and by GNU ld, gold and mold (sound);
# the system's loader is the witness of what a fix gives.  Included from
# CMakeLists.txt, whose cli_test, fixtures and tools it uses.

# lld 14 is Debian's ld.lld (clang -fuse-ld=lld); lld 16 its package lld-16.
set(fix_tools
    "LD_LLD_14|ld.lld-14|lld"
    "LD_LLD_16|ld.lld-16|lld-16"
    "LD_MOLD|ld.mold|mold"
    "SETFATTR|setfattr|attr"
    "GETFATTR|getfattr|attr")
set(fix_tools_found TRUE)
foreach(tool IN LISTS fix_tools)
    string(REPLACE "|" ";" tool "${tool}")
    list(GET tool 0 variable)
    list(GET tool 1 program)
    list(GET tool 2 package)
    find_program(ELFHASH_${variable} ${program})
    if(NOT ELFHASH_${variable} AND ELFHASH_DEVELOPER)
        message(FATAL_ERROR "elfhash: ${program} (Debian package ${package}) is needed by the tests of --fix")
    elseif(NOT ELFHASH_${variable})
        message(WARNING "elfhash: no ${program} (Debian package ${package}): --fix is not tested")
        set(fix_tools_found FALSE)
    endif()
endforeach()
if(NOT fix_tools_found)
    return()
endif()

set(fix_fixtures ${CMAKE_CURRENT_BINARY_DIR}/fix-fixtures)
add_test(NAME cli_fix_fixtures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make_fix_fixtures.sh ${fix_fixtures}
        ${CMAKE_CXX_COMPILER} ${ELFHASH_LD_LLD_14} ${ELFHASH_LD_LLD_16} ${ELFHASH_LD_MOLD})
set_tests_properties(cli_fix_fixtures PROPERTIES FIXTURES_SETUP fix_fixtures)

# fix_test(NAME expect.sh-ARGS... -- COMMAND...)
function(fix_test name)
    cli_test(${name} ${ARGN})
    set_tests_properties(cli_${name} PROPERTIES FIXTURES_REQUIRED "cli_fixtures;fix_fixtures")
endfunction()

# The loader, before and after: each fixture, whole or broken by a mode of
# corrupt_elf, is fixed, and then the loader finds every name, plain and at
# its version (dlsym and dlvsym), and --check says sound; only bytes of the
# hash tables change, none of a sound file, and a second --fix changes
# nothing.  "sysv": the loader is made to search the SysV table.
#   NAME|FIXTURE|MODE|SYMBOL|sysv|MISSED: MISSED, a regular expression of the
#   queries the loader misses before.
set(some "[1-9][0-9]*")
set(fix_agree
    # lld's SysV tables, alone and beside a GNU one.
    "lld14|lld14-many|-|-|-|${some}"
    "lld14_both|lld14-many-both|-|-|sysv|${some}"
    "lld16|lld16-many|-|-|-|${some}"
    "lld16_both|lld16-many-both|-|-|sysv|${some}"
    # The other linkers write them right.
    "bfd|bfd-many|-|-|-|0" "bfd_gnu|bfd-many-gnu|-|-|-|0" "bfd_both|bfd-many-both|-|-|sysv|0"
    "gold|gold-many|-|-|-|0" "gold_gnu|gold-many-gnu|-|-|-|0" "gold_both|gold-many-both|-|-|sysv|0"
    "mold|mold-many|-|-|-|0" "mold_gnu|mold-many-gnu|-|-|-|0" "mold_both|mold-many-both|-|-|sysv|0"
    # Each kind of broken table: a symbol in another bucket's chain, an
    # emptied bucket, a chain cut; a Bloom bit cleared, a chain word
    # changed, a bucket one late, a GNU bucket emptied and a run cut.
    "move|bfd-many|move|latin1_caf\\xe9_2|-|${some}"
    "bucket_empty|mold-many|bucket-empty|-|-|${some}"
    "chain_cut|gold-many|chain-cut|-|-|${some}"
    "gnu_bloom|bfd-many-gnu|gnu-bloom|caf\\xc3\\xa9_1|-|${some}"
    "gnu_chain_word|gold-many-gnu|gnu-chain-word|\\xce\\xbb_3\\xe2\\x82\\xac|-|${some}"
    "gnu_bucket_late|mold-many-gnu|gnu-bucket-late|-|-|${some}"
    "gnu_bucket_empty|lld16-many-both|gnu-bucket-empty|-|-|${some}"
    "gnu_chain_cut|mold-many-gnu|gnu-chain-cut|-|-|${some}"
    # The last run's bucket emptied: the table the dynamic segment gives
    # ends before that run, its section does not.
    "gnu_last_bucket_empty|mold-many-gnu|gnu-last-bucket-empty|-|-|${some}")
foreach(case IN LISTS fix_agree)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 fixture)
    list(GET case 2 mode)
    list(GET case 3 symbol)
    list(GET case 4 sysv)
    list(GET case 5 missed)
    set(sysv_arg)
    if(sysv STREQUAL "sysv")
        set(sysv_arg --sysv)
    endif()
    fix_test(fix_agrees_${name} --status 0
        --out "^fix agrees: the loader missed ${missed} of [1-9][0-9]* queries before, 0 after, [0-9]+ bytes changed, all in the hash tables$"
        -- bash ${CMAKE_CURRENT_SOURCE_DIR}/fix_agrees.sh ${sysv_arg} --version V1 ${elfhash}
            $<TARGET_FILE:loader_oracle> $<TARGET_FILE:corrupt_elf> ${mode} ${symbol}
            ${fix_fixtures}/${fixture}.so ${fix_fixtures}/agrees-${name}.so)
endforeach()

# Tables that cannot be fixed in place: exit 1, the file unchanged, and why.
foreach(case
        "gnu-unordered|mold-many-gnu|symbol [0-9]+ is in bucket [0-9]+, whose run ended at symbol [0-9]+: the symbols from symoffset on are not grouped by bucket, and grouping them would renumber the symbol table, which relocations refer to"
        "gnu-below-symoffset|mold-many-gnu|symbol [0-9]+ is below symoffset [0-9]+, where no lookup looks, and a lower symoffset needs a larger table"
        "gnu-last-run-cut|mold-many-gnu|symbol [0-9]+ has no chain word: the table's bytes end before symbol [0-9]+")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 mode)
    list(GET case 1 fixture)
    list(GET case 2 why)
    fix_test(fix_refused_${mode} --status 0
        --out "^.*: section [0-9]+ \\(\\.gnu\\.hash, GNU\\): [1-9][0-9]* unreachable: cannot be fixed in place: ${why}. unchanged$"
        --out "^  unreachable: symbol [0-9]+ "
        --out "^fix refused: the loader missed [1-9][0-9]* of [1-9][0-9]* queries before, [1-9][0-9]* after, the file unchanged$"
        -- bash ${CMAKE_CURRENT_SOURCE_DIR}/fix_agrees.sh --refused --version V1 ${elfhash}
            $<TARGET_FILE:loader_oracle> $<TARGET_FILE:corrupt_elf> ${mode} -
            ${fix_fixtures}/${fixture}.so ${fix_fixtures}/refused-${mode}.so)
endforeach()

# What the text says, table by table and in the summary.
set(copy ${fix_fixtures}/text.so)
set(lld16_copy --corrupt $<TARGET_FILE:corrupt_elf> copy ${fix_fixtures}/lld16-many-both.so ${copy} -)
fix_test(fix_text ${lld16_copy} --status 0
    --out "^.*/text\\.so: section [0-9]+ \\(\\.gnu\\.hash, GNU\\): sound, unchanged$"
    --out "^.*/text\\.so: section [0-9]+ \\(\\.hash, SysV\\): 139 unreachable: fixed, 139 symbols made reachable, [1-9][0-9]* bytes changed$"
    -- ${elfhash} --fix ${copy})
fix_test(fix_quiet ${lld16_copy} --status 0 --out ": 139 unreachable: fixed, " --no-out "sound, unchanged"
    -- ${elfhash} --fix -q ${copy})
fix_test(fix_dry_run ${lld16_copy} --status 0
    --out ": 139 unreachable: would be fixed, 139 symbols made reachable, "
    --err-lines 1 --err "^elfhash: 2 files, 4 tables: 1 would be fixed, 3 sound, 0 cannot be fixed, 0 files unusable, 0 without a hash table, 0 skipped \\(not ELF\\)$"
    -- ${elfhash} --fix -n ${copy} ${fix_fixtures}/mold-many-both.so)
fix_test(fix_summary ${lld16_copy} --status 0
    --err-lines 1 --err "^elfhash: 3 files, 4 tables: 1 fixed, 3 sound, 0 cannot be fixed, 0 files unusable, 1 without a hash table, 0 skipped \\(not ELF\\)$"
    -- ${elfhash} --fix ${copy} ${fix_fixtures}/mold-many-both.so ${fixtures}/no-hash.o)
# The section headers describe a copy of the loader's table elsewhere: the
# loader's table is the one fixed, and the other copy is left alone.
fix_test(fix_shadowed --corrupt $<TARGET_FILE:corrupt_elf> shadow+move ${fixtures}/bfd-names.so ${copy} printf
    --status 0 --out "^.*/text\\.so: DT_HASH at 0x[0-9a-f]+: 1 unreachable: fixed, 1 symbol made reachable, [1-9][0-9]* bytes? changed$"
    --out "^.*/text\\.so: section [0-9]+ \\(\\.hash, SysV, which no loader uses\\): sound, unchanged$"
    -- ${elfhash} --fix ${copy})
fix_test(fix_left_alone --corrupt $<TARGET_FILE:corrupt_elf> shadow-section+move ${fixtures}/bfd-names.so ${copy} printf
    --status 0 --out "^.*/text\\.so: DT_HASH at 0x[0-9a-f]+: sound, unchanged$"
    --out "^.*/text\\.so: section [0-9]+ \\(\\.hash, SysV, which no loader uses\\): 1 unreachable: left alone$"
    -- ${elfhash} --fix ${copy})
set_tests_properties(cli_fix_text cli_fix_quiet cli_fix_dry_run cli_fix_summary cli_fix_shadowed
    cli_fix_left_alone PROPERTIES RESOURCE_LOCK fix_text_copy)

# What a replacement keeps (mode, owner, attributes, a capability, a link),
# what it refuses (hard links, read-only files and directories, another
# user's, what is not a regular file or not a usable ELF file), and a tree.
foreach(case attributes symlink hard-links read-only other-user not-regular malformed tree)
    fix_test(fix_files_${case} --status 0 --out "^${case}: ok$"
        -- bash ${CMAKE_CURRENT_SOURCE_DIR}/fix_files.sh ${elfhash} $<TARGET_FILE:corrupt_elf>
            ${fix_fixtures}/lld14-many.so ${CMAKE_CURRENT_BINARY_DIR}/fix-files-${case} ${case})
endforeach()

# Every call of the file system a fix makes, failed in turn; a file changed
# while it is fixed.  (The sanitizers' runtime comes first in the preload
# order, which a preloaded library breaks.)
if(NOT ELFHASH_SANITIZE)
    add_library(fail_calls MODULE fail_calls.c)
    target_link_libraries(fail_calls PRIVATE ${CMAKE_DL_LIBS})
    elfhash_developer_flags(fail_calls)
    fix_test(fix_faults --status 0 --out "^faults: [1-9][0-9]* calls failed, [1-9][0-9]* files intact$"
        -- bash ${CMAKE_CURRENT_SOURCE_DIR}/fix_faults.sh ${elfhash} $<TARGET_FILE:fail_calls>
            ${fix_fixtures}/lld14-many.so ${CMAKE_CURRENT_BINARY_DIR}/fix-faults)
    set_tests_properties(cli_fix_faults PROPERTIES TIMEOUT 300)
endif()

# SIGKILL at random moments of fixes of the largest library here.
fix_test(fix_kill --status 0 --out "^kills: 40 of --fix on .*: [0-9]+ original, [0-9]+ fixed, 0 neither, "
    -- bash ${CMAKE_CURRENT_SOURCE_DIR}/fix_kill.sh ${elfhash} $<TARGET_FILE:corrupt_elf> ${host_libdir}
        ${CMAKE_CURRENT_BINARY_DIR}/fix-kill 40)
set_tests_properties(cli_fix_kill PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# --format=json against the text of the same run (json_test.py), each run
# on the files as they were: fixed, sound, refused and left alone tables, a
# file without one, one --fix refuses, and the summary.
if(ELFHASH_PYTHON3)
    set(json_same --status 0 --out "^json: same \\([1-9][0-9]* lines\\)$"
        -- ${ELFHASH_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/json_test.py)
    set(json_fix_files
        --corrupt $<TARGET_FILE:corrupt_elf> gnu-unordered ${fix_fixtures}/mold-many-gnu.so ${fix_fixtures}/json-refused.so -
        --corrupt $<TARGET_FILE:corrupt_elf> shadow-section+move ${fixtures}/bfd-names.so ${fix_fixtures}/json-left-alone.so printf
        ${json_same} --restore ${fix_fixtures}/lld16-many-both.so ${fix_fixtures}/json-fixed.so
        --restore ${fix_fixtures}/lld14-many.so ${fix_fixtures}/json-linked.so
        --link ${fix_fixtures}/json-linked.so ${fix_fixtures}/json-other-name.so)
    foreach(dry "" -n)
        fix_test(json_fix${dry} ${json_fix_files} -- ${elfhash} --fix ${dry} ${fix_fixtures}/json-fixed.so
            ${fix_fixtures}/json-refused.so ${fix_fixtures}/json-left-alone.so ${fixtures}/no-hash.o
            ${fix_fixtures}/json-linked.so)
    endforeach()
    fix_test(json_fix_quiet ${json_same} --restore ${fix_fixtures}/lld16-many-both.so ${fix_fixtures}/json-fixed.so
        -- ${elfhash} --fix -q ${fix_fixtures}/json-fixed.so ${fix_fixtures}/mold-many.so)
    set_tests_properties(cli_json_fix cli_json_fix-n cli_json_fix_quiet PROPERTIES RESOURCE_LOCK fix_json_files)
endif()

# The rebuilds themselves: a table a linker wrote right is rebuilt to its
# own bytes, in each class, byte order and SysV word size (a SysV chain in
# the order the linker gave it: GNU ld and gold order those of
# --hash-style=both otherwise than those of sysv); broken words are rebuilt
# to the linker's; the refusals' fields hold.
set(rebuilt_tables ${fixtures}/bfd-names-gnu.so:gnu)
foreach(f bfd-names bfd-cxx gold-names gold-cxx bfd-cxx-both gold-names-both)
    list(APPEND rebuilt_tables ${fixtures}/${f}.so:sysv)
endforeach()
foreach(f bfd-cxx-gnu gold-cxx-gnu bfd-cxx-both gold-names-both)
    list(APPEND rebuilt_tables ${fixtures}/${f}.so:gnu)
endforeach()
foreach(triple IN LISTS cross_triples)
    list(APPEND rebuilt_tables ${fixtures}/${triple}-names.so:sysv ${fixtures}/${triple}-cxx-gnu.so:gnu)
endforeach()
foreach(f bfd-many.so:sysv gold-many.so:sysv gold-many-both.so:sysv mold-many.so:sysv mold-many-both.so:sysv
          mold-many-gnu.so:gnu mold-many-both.so:gnu lld14-many-both.so:gnu lld16-many-both.so:gnu)
    list(APPEND rebuilt_tables ${fix_fixtures}/${f})
endforeach()
list(APPEND rebuilt_tables ${host_libc}:sysv ${host_libc}:gnu ${host_libstdcxx}:gnu)
list(TRANSFORM rebuilt_tables PREPEND --table=)
add_executable(elfhash_rebuild_tests rebuild_test.cpp)
target_link_libraries(elfhash_rebuild_tests PRIVATE elfhash_cli GTest::gtest)
elfhash_developer_flags(elfhash_rebuild_tests)
gtest_discover_tests(elfhash_rebuild_tests DISCOVERY_MODE PRE_TEST
    EXTRA_ARGS --corrupt=$<TARGET_FILE:corrupt_elf> --scratch=${fix_fixtures} ${rebuilt_tables}
    PROPERTIES FIXTURES_REQUIRED "cli_fixtures;fix_fixtures" TIMEOUT 120)

# The help says what --fix and --dry-run do.
fix_test(fix_help --status 0 --out "^       elfhash --fix \\[--dry-run\\] " --out "^  --fix          rebuild, "
    --out "^  -n, --dry-run  with --fix, " --out "^     --fix, every table a loader uses is sound now"
    -- ${elfhash} --help)
