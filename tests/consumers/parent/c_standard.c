/* SPDX-License-Identifier: MIT */
/* Built into the parent's C program: the row's C standard is the one in
   force, so the program tests what the row says. */
#ifndef EXPECT_STDC_VERSION
#error "EXPECT_STDC_VERSION is not defined"
#endif

#if defined(__STDC_VERSION__)
#define STDC_VERSION_SEEN __STDC_VERSION__
#else
#define STDC_VERSION_SEEN 0
#endif

/* Empty for C90, where __STDC_VERSION__ is not defined. */
#if (EXPECT_STDC_VERSION + 0) != STDC_VERSION_SEEN
#error "compiled in another C standard than the row's"
#endif

typedef int c_standard_checked;
