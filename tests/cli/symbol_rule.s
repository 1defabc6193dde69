# SPDX-License-Identifier: MIT
# Two functions, target and targeu, for symbol_rule_test.py, which renames
# targeu to target.  Each is also an x86-64 IFUNC resolver: it returns the
# address of its own marker, so that a lookup that takes one as
# STT_GNU_IFUNC still says which.  tlsvar gives the object a block of
# thread-local storage, at whose start a symbol retyped STT_TLS of value 0
# is.
	.text
	.globl target, targeu
	.type target, @function
target:
	lea .Lmark_target(%rip), %rax
	ret
	.size target, .-target
	.type targeu, @function
targeu:
	lea .Lmark_targeu(%rip), %rax
	ret
	.size targeu, .-targeu

	.data
.Lmark_target:	.quad 1
.Lmark_targeu:	.quad 2

	.section .tdata, "awT", @progbits
	.globl tlsvar
	.type tlsvar, @object
tlsvar:	.quad 3
	.size tlsvar, 8
