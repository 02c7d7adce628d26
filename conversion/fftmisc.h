// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Support routines of the double-precision transform.
#include <cstdint>

namespace conversion {

// log2 of a power of two (the position of the lowest set bit); 0 for a size
// below 2, which no transform has (the engine refuses such a block size).
uint32_t NumberOfBitsNeeded(uint32_t powerOfTwo);
// The low `bits` bits of index in reverse order.
uint32_t BitReversedIndex(uint32_t index, uint32_t bits);

}  // namespace conversion
