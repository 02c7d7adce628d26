// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failed property is a crash the fuzzer keeps, with the reason on stderr.
#include <cstdio>
#include <cstdlib>

#define CHECK(condition)                                                                \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)
