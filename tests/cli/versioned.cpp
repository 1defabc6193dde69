// SPDX-License-Identifier: MIT
// Versioned definitions for a fixture, with versioned.map: x at V1 (hidden)
// and at V2 (the default), y at V2, z with no version, and w at V1 only,
// hidden, so that a lookup of w alone finds nothing.
extern "C" {
int x_v1() { return 1; }
int x_v2() { return 2; }
int y() { return 3; }
int z() { return 4; }
int w_v1() { return 5; }
}
__asm__(".symver x_v1, x@V1");
__asm__(".symver x_v2, x@@V2");
__asm__(".symver w_v1, w@V1");
