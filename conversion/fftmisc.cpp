// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/fftmisc.h"

namespace conversion {

// Turns a power-of-two size into its bit count, 1024 giving 10, and reverses that many low bits of
// an index.
uint32_t NumberOfBitsNeeded(uint32_t powerOfTwo) {
    if (powerOfTwo < 2) return 0;
    uint32_t i = 0;
    while ((powerOfTwo & (1u << i)) == 0) ++i;
    return i;
}

uint32_t BitReversedIndex(uint32_t index, uint32_t bits) {
    uint32_t r = 0;
    // With 3 bits, index 6 (110) gives 3 (011).
    for (uint32_t i = 0; i < bits; ++i) {
        r = (r << 1) | (index & 1u);
        index >>= 1;
    }
    return r;
}

}  // namespace conversion
