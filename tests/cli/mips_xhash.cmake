# SPDX-License-Identifier: MIT
# The section type and the dynamic tag of MIPS xhash tables mean something
# only in MIPS files: on x86-64 a section of that type is no table, and the
# tag names none.  (The tests of MIPS xhash tables themselves are with the
# mips64el fixtures, in tests/arch.)
cli_test(not_mips_retype_xhash
    --corrupt $<TARGET_FILE:corrupt_elf> retype-xhash ${fixtures}/bfd-names-gnu.so ${fixtures}/bfd-names-gnu-retype-xhash.so -
    --status 1
    --out "^.*: the section headers disagree with the dynamic segment: section [0-9]+ \\(\\.gnu\\.hash\\), at the address of DT_GNU_HASH at 0x[0-9a-f]+, is not of type SHT_GNU_HASH \\(its type is 0x7000002b\\)$"
    --out ": DT_GNU_HASH at 0x[0-9a-f]+: [0-9]+ symbols checked, .*: sound$" --no-out "MIPS"
    -- ${elfhash} --check ${fixtures}/bfd-names-gnu-retype-xhash.so)
cli_test(not_mips_retag_xhash
    --corrupt $<TARGET_FILE:corrupt_elf> retag-xhash ${fixtures}/bfd-names-gnu.so ${fixtures}/bfd-names-gnu-retag-xhash.so -
    --status 0 --out ": section [0-9]+ \\(\\.gnu\\.hash, GNU, which no loader uses\\): [0-9]+ symbols checked, .*: sound$"
    --no-out "MIPS|DT_"
    -- ${elfhash} --check ${fixtures}/bfd-names-gnu-retag-xhash.so)
