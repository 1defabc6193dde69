// SPDX-License-Identifier: MIT
// References to the C and maths libraries, so that the fixture needs a
// version of each (and, on the ABIs where puts and __cxa_finalize differ in
// version, two versions of the C library).
#include <cmath>
#include <cstdio>

extern "C" int greet() { return std::puts("hello"); }
extern "C" double wave(double x) { return std::cos(x); }
