# SPDX-License-Identifier: MIT
# What the command says of MIPS xhash tables, on the mips64el fixtures: the
# labels of its lines, its messages, the chart, and the JSON that rebuilds
# them.  (The loader's verdicts on the same tables are in CMakeLists.txt.)

set(mips ${fixtures}/mips64el)
set(corrupt_mips --corrupt ${corrupt})
# mips_test(NAME expect.sh-ARGS... -- elfhash-ARGS...)
function(mips_test name)
    add_test(NAME arch_mips64el_${name} COMMAND ${expect} ${ARGN})
    set_tests_properties(arch_mips64el_${name} PROPERTIES FIXTURES_REQUIRED arch_mips64el
        TIMEOUT 60 LABELS arch)
endfunction()
set(xhash_label "section [0-9]+ \\(\\.MIPS\\.xhash, MIPS xhash\\)")

# A lookup through both tables, and the line that says glibc's loader
# searches the xhash one; a name the Bloom filter rules out.
mips_test(lookup --status 1
    --out "-both\\.so: ${xhash_label}: \"printf\": hash 156b2bb8, bucket [0-9]+, [1-9][0-9]* compared: found symbol [0-9]+ printf \\(value 0x[0-9a-f]+, size 0, GLOBAL NOTYPE, section [0-9]+\\)$"
    --out "-both\\.so: section [0-9]+ \\(\\.hash, SysV\\): \"printf\": hash 77905a6, .*: found symbol [0-9]+ printf "
    --out "-both\\.so: \"printf\": glibc searches ${xhash_label}$"
    --out "-both\\.so: ${xhash_label}: \"absent\": hash [0-9a-f]{8}, bucket [0-9]+, 0 compared: not found: the Bloom filter rules it out$"
    -- ${elfhash} --lookup printf --lookup absent ${mips}-names-both.so)
# The chart accounts for every bucket of the xhash table.
mips_test(stats --status 0 --out "-gnu\\.so: ${xhash_label}: 306 symbols checked, "
    --out "^  chain length   buckets$" --out "^ +6 +[1-9][0-9]*  #+$"
    -- ${elfhash} --check --stats ${mips}-names-gnu.so)
# The section headers alone, as in a file with no dynamic segment.
mips_test(sections_only ${corrupt_mips} no-dynamic ${mips}-names-gnu.so ${mips}-no-dynamic.so -
    --status 0 --out "-no-dynamic\\.so: ${xhash_label}: 306 symbols checked, .*: sound$"
    -- ${elfhash} --check ${mips}-no-dynamic.so)

# Malformed tables and dynamic segments: exit 2, one message.
set(malformed
    "xhash-no-symtabno|names-gnu|the dynamic segment gives DT_MIPS_XHASH but no DT_MIPS_SYMTABNO$"
    "xhash-shared-run|names-gnu|MIPS xhash table in section [0-9]+: position [0-9]+ is reached from bucket [0-9]+ and from bucket [0-9]+$"
    "xhash-bucket-range|names-gnu|MIPS xhash table in section [0-9]+: bucket [0-9]+ holds position 307, out of range \\(symoffset [0-9]+, 307 symbols\\)$"
    "no-dynamic+xhash-short|names-gnu|MIPS xhash table in section [0-9]+: its chains and translation of 306 positions need [0-9]+ bytes, more than its [0-9]+$"
    "xhash-translation-twice|cxx-both|MIPS xhash table in section [0-9]+: the translation entries of positions [0-9]+ and [0-9]+ both name symbol [0-9]+$")
foreach(case IN LISTS malformed)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 mode)
    list(GET case 1 fixture)
    list(GET case 2 message)
    string(REPLACE "+" "_" name "${mode}")
    set(copy ${mips}-${fixture}-${name}.so)
    mips_test(malformed_${name}_${fixture} ${corrupt_mips} ${mode} ${mips}-${fixture}.so ${copy} fixture_c_name
        --status 2 --err-lines 1 --err "^elfhash: .*-${name}\\.so: ${message}"
        -- ${elfhash} --check ${copy})
endforeach()

# Where the section headers tell another story than the dynamic segment.
foreach(case "xhash-short|section [0-9]+ \\(\\.MIPS\\.xhash\\): [0-9]+ bytes, but DT_MIPS_XHASH at 0x[0-9a-f]+ has [0-9]+$"
             "retype|section [0-9]+ \\(\\.MIPS\\.xhash\\), at the address of DT_MIPS_XHASH at 0x[0-9a-f]+, is not of type SHT_MIPS_XHASH \\(its type is 0x1\\)$")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 mode)
    list(GET case 1 message)
    set(copy ${mips}-names-gnu-${mode}.so)
    mips_test(disagree_${mode} ${corrupt_mips} ${mode} ${mips}-names-gnu.so ${copy} -
        --status 1 --out "^.*: the section headers disagree with the dynamic segment: ${message}"
        --out "-${mode}\\.so: (DT_MIPS_XHASH at 0x[0-9a-f]+|${xhash_label}): 306 symbols checked, .*: sound$"
        -- ${elfhash} --check ${copy})
endforeach()

# The JSON of the same runs rebuilds their text.
if(ELFHASH_PYTHON3)
    set(json ${PROJECT_SOURCE_DIR}/tests/cli/json_test.py)
    set(same --status 0 --out "^json: same \\([1-9][0-9]* lines\\)$" -- ${ELFHASH_PYTHON3} ${json})
    mips_test(json_check
        ${corrupt_mips} xhash-swap ${mips}-names-gnu.so ${mips}-json-swap.so printf
        ${corrupt_mips} xhash-bloom-word ${mips}-cxx-both.so ${mips}-json-bloom.so fixture_c_name
        ${corrupt_mips} strip ${mips}-names-both.so ${mips}-json-strip.so -
        ${corrupt_mips} retype ${mips}-names-gnu.so ${mips}-json-retype.so -
        ${corrupt_mips} xhash-translation-far ${mips}-names-gnu.so ${mips}-json-far.so printf
        ${same} -- ${elfhash} --check --stats ${mips}-names-both.so ${mips}-json-swap.so
            ${mips}-json-bloom.so ${mips}-json-strip.so ${mips}-json-retype.so ${mips}-json-far.so)
    mips_test(json_lookup
        ${corrupt_mips} xhash-chain-word ${mips}-names-both.so ${mips}-json-chain-word.so printf
        ${same} -- ${elfhash} --lookup printf --lookup absent ${mips}-names-both.so
            ${mips}-json-chain-word.so ${mips}-json-strip.so)
    set_tests_properties(arch_mips64el_json_lookup PROPERTIES DEPENDS arch_mips64el_json_check)
endif()
