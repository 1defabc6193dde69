// SPDX-License-Identifier: MIT
// Compiled as C++14 by the test suite, which expects the compile to fail
// with elfhash.hpp's own message and nothing else.
#include <elfhash.hpp>
