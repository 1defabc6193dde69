# SPDX-License-Identifier: MIT
# The loader's rules that the checks follow, each held against the system's
# loader on copies of the fixtures made to show it: which symbol of a name a
# lookup returns, the hashes of version names, and the symbols a table must
# reach, whatever its own count says.  Included from CMakeLists.txt.
set(corrupt --corrupt $<TARGET_FILE:corrupt_elf>)
set(oracle $<TARGET_FILE:loader_oracle>)
# What the loader does with a file it cannot load: refuse it (status 2,
# its message on standard error) or crash (a signal, or under the
# sanitizers status 1).
set(loader_status bash -c [[{ "$@" </dev/null
} 2>/dev/null
echo "the loader: status $?"]] -)

# Which symbol dlsym returns when the walk of its name meets two: the first
# given each binding, visibility and type, each value and section index
# that counts, and undefined TLS ones; in both kinds of table.  The file is
# x86-64 code.
if(ELFHASH_PYTHON3 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    foreach(style sysv gnu)
        cli_test(symbol_rule_${style} --status 0 --out "^symbol rule: the loader agrees on [0-9]+ cases$"
            -- ${ELFHASH_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/symbol_rule_test.py ${elfhash} ${oracle}
                ${CMAKE_C_COMPILER} ${CMAKE_CURRENT_BINARY_DIR}/symbol-rule ${style})
        set_tests_properties(cli_symbol_rule_${style} PROPERTIES TIMEOUT 120)
    endforeach()
endif()

# The hash a version carries, held against its name's.  A definition's that
# is wrong hides the version from lookups by version (versions_test.cpp
# holds those lookups against dlvsym); a need's makes the loader refuse the
# file, or, for a weak need, its symbols.
set(wrong_hash "carries hash 0000590, but the ELF hash of its name is 0000591$")
foreach(style "" -gnu)
    cli_test(version_hash_definition${style}
        ${corrupt} verdef-hash ${fixtures}/bfd-versioned${style}.so ${fixtures}/hash-verdef${style}.so -
        --status 1 --out "^.*/hash-verdef${style}\\.so: version definition \"V1\" \\(index 2\\) in DT_VERDEF at 0x[0-9a-f]+ ${wrong_hash}"
        --out ": [1-9][0-9]* symbols checked, .*: sound$" --no-out "unreachable"
        -- ${elfhash} --check ${fixtures}/hash-verdef${style}.so)
endforeach()
# V1 renamed V2, its hash left: the loader takes it for neither.
cli_test(version_hash_renamed
    ${corrupt} verdef-rename ${fixtures}/bfd-versioned-both.so ${fixtures}/hash-renamed.so -
    --status 1 --out "version definition \"V2\" \\(index 2\\) in DT_VERDEF at 0x[0-9a-f]+ carries hash 0000591, but the ELF hash of its name is 0000592$"
    --no-out "unreachable"
    -- ${elfhash} --check ${fixtures}/hash-renamed.so)
set(need_hash "version \"GLIBC_2\\.2\\.5\" needed from \"lib[cm]\\.so\\.6\" \\(index [0-9]+\\) in DT_VERNEED at 0x[0-9a-f]+ carries hash 9691a74, but the ELF hash of its name is 9691a75")
foreach(case "need|vernaux-hash|: the loader will refuse the file$|version .GLIBC_2\\.2\\.5' not found \\(required by "
             "weak_need|vernaux-hash+vernaux-weak|: the loader will not bind the symbols needed at it$|: undefined symbol: [a-z]+, version GLIBC_2\\.2\\.5$")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 what)
    list(GET case 1 mode)
    list(GET case 2 consequence)
    list(GET case 3 refusal)
    cli_test(version_hash_${what} ${corrupt} ${mode} ${fixtures}/bfd-imports.so ${fixtures}/hash-${what}.so GLIBC_2.2.5
        --status 1 --out "^.*/hash-${what}\\.so: ${need_hash}${consequence}"
        -- ${elfhash} --check ${fixtures}/hash-${what}.so)
    cli_test(version_hash_${what}_loader
        ${corrupt} ${mode} ${fixtures}/bfd-imports.so ${fixtures}/hash-${what}-loaded.so GLIBC_2.2.5
        --status 2 --err-lines 1 --err "${refusal}"
        -- ${oracle} ${fixtures}/hash-${what}-loaded.so)
endforeach()

# Versions without DT_VERSYM, the versions of the symbols: the loader
# crashes on the file, and the check calls it malformed.
foreach(case "bfd-versioned|DT_VERDEF" "bfd-imports|DT_VERNEED")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 f)
    list(GET case 1 tag)
    cli_test(no_versym_${f} ${corrupt} no-versym ${fixtures}/${f}.so ${fixtures}/${f}-no-versym.so -
        --status 2 --err-lines 1
        --err "^elfhash: .*/${f}-no-versym\\.so: the dynamic segment gives ${tag} but no DT_VERSYM, the versions of its symbols: the GNU C library's loader crashes on such a file$"
        -- ${elfhash} --check ${fixtures}/${f}-no-versym.so)
    cli_test(no_versym_${f}_loader ${corrupt} no-versym ${fixtures}/${f}.so ${fixtures}/${f}-no-versym-loaded.so -
        --status 0 --out "^the loader: status [1-9][0-9]*$"
        -- ${loader_status} ${oracle} ${fixtures}/${f}-no-versym-loaded.so)
endforeach()

# Every symbol .dynsym holds is checked, not only those a table's count
# reaches, and without section headers the count is the evidence's.
cli_loader_agrees(
    # A SysV table one chain word short: the last symbol is past nchain.
    "nchain_short|nchain-short|-|bfd-names|"
    "nchain_short_stripped|nchain-short|-|bfd-names|strip"
    # The bucket of the last GNU run emptied: its symbols are in no run,
    # and without section headers past the chain words a walk reaches.
    "last_run_empty|gnu-last-run-empty|-|bfd-names-gnu|"
    "last_run_empty_stripped|gnu-last-run-empty|-|bfd-names-gnu|strip"
    "last_run_empty_stripped|gnu-last-run-empty|-|gold-cxx-gnu|strip"
    # The dynamic segment names no hash table: the loader finds nothing
    # (and cannot load a file whose relocations need its own symbols).
    "no_hash_table|no-hash-entries|-|bfd-names-both|"
    "no_hash_table_stripped|no-hash-entries|-|bfd-names-both|strip")
set(counted "\\(of 7 entries up to DT_STRTAB at 0x[0-9a-f]+\\)")
cli_test(count_past_nchain ${corrupt} nchain-short+strip ${fixtures}/bfd-names.so ${fixtures}/count-nchain.so -
    --status 1 --out "^.*: DT_HASH at 0x[0-9a-f]+: 6 symbols checked ${counted}, 3 buckets, longest chain [0-9]+: 1 unreachable$"
    --out "^  unreachable: symbol 6 \"a\" \\(hash 0000061, bucket 1\\): past the table's nchain, where no chain reaches$"
    -- ${elfhash} --check ${fixtures}/count-nchain.so)
cli_test(count_past_chain_words
    ${corrupt} gnu-last-run-empty+strip ${fixtures}/bfd-names-gnu.so ${fixtures}/count-last-run.so -
    --status 1 --out "^.*: DT_GNU_HASH at 0x[0-9a-f]+: 6 symbols checked ${counted}, 3 buckets, longest chain [0-9]+: [1-9] unreachable$"
    --out "^  unreachable: symbol 6 \"[^\"]+\" \\(hash [0-9a-f]{8}, bucket [0-9]+\\): past the table's chain words, where no run reaches$"
    -- ${elfhash} --check ${fixtures}/count-last-run.so)
# A stripped file whose table counts every symbol says so.
cli_test(count_by_nchain ${corrupt} strip ${fixtures}/bfd-names.so ${fixtures}/count-strip.so -
    --status 0 --out "^.*: DT_HASH at 0x[0-9a-f]+: 6 symbols checked \\(of 7 entries, as DT_HASH at 0x[0-9a-f]+ counts them\\), .*: sound$"
    -- ${elfhash} --check ${fixtures}/count-strip.so)
foreach(case "||section [0-9]+: 6 symbols checked"
             "+strip|_stripped|DT_SYMTAB at 0x[0-9a-f]+: 6 symbols checked ${counted}")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 strip)
    list(GET case 1 suffix)
    list(GET case 2 line)
    cli_test(no_loader_table${suffix} ${corrupt} no-hash-entries${strip} ${fixtures}/bfd-names-both.so
            ${fixtures}/no-loader-table${suffix}.so -
        --status 1
        --out "^.*/no-loader-table${suffix}\\.so: ${line}: the dynamic segment names no hash table, and the loader finds none of them$"
        --out "^  unreachable: symbol [0-9]+ \"printf\": no hash table$" --no-out "^[^ ].*: no hash table$"
        -- ${elfhash} --check ${fixtures}/no-loader-table${suffix}.so)
endforeach()

# The new findings in JSON, rebuilt into the text.
if(ELFHASH_PYTHON3)
    set(json_files ${fixtures}/hash-verdef.so ${fixtures}/hash-need.so ${fixtures}/count-nchain.so
        ${fixtures}/count-last-run.so ${fixtures}/no-loader-table.so ${fixtures}/no-loader-table_stripped.so)
    set(json_setup cli_version_hash_definition cli_version_hash_need cli_count_past_nchain
        cli_count_past_chain_words cli_no_loader_table cli_no_loader_table_stripped)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        # LOCAL, WEAK, SECTION and HIDDEN first: the search ends, takes it, or
        # passes it over.
        foreach(k 01 02 17 22)
            list(APPEND json_files ${CMAKE_CURRENT_BINARY_DIR}/symbol-rule/symbol-rule-sysv-${k}.so)
        endforeach()
        list(APPEND json_setup cli_symbol_rule_sysv)
    endif()
    cli_test(json_loader_rules --status 0 --out "^json: same \\([1-9][0-9]* lines\\)$"
        -- ${ELFHASH_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/json_test.py -- ${elfhash} --check ${json_files})
    cli_test(json_loader_rules_lookup --status 0 --out "^json: same \\([1-9][0-9]* lines\\)$"
        -- ${ELFHASH_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/json_test.py -- ${elfhash}
            --lookup x@V1 --lookup target ${fixtures}/hash-verdef.so ${json_files})
    set_tests_properties(cli_json_loader_rules cli_json_loader_rules_lookup PROPERTIES DEPENDS "${json_setup}")
endif()
