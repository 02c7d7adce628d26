// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_samples.h"

#include <cmath>

namespace conversion {

namespace {

// Encodes samples as little-endian signed 16-bit pairs, or as unsigned bytes for any other width.
// Limits are checked before rounding, so lrint only sees values that fit the range.
inline int32_t RoundClamped(float v, int32_t low, int32_t high) {
    if (!(v == v)) return 0;  // not a number: silence
    if (v >= static_cast<float>(high)) return high;
    if (v <= static_cast<float>(low)) return low;
    return static_cast<int32_t>(std::lrint(v));
}

}  // namespace

void StudioSampleEncoder::Encode(const float* values, uint32_t count, uint8_t* out) {
    if (bytes == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t s = RoundClamped(values[i], -32768, 32767);
            out[2 * i] = static_cast<uint8_t>(s & 0xFF);
            out[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
        }
        return;
    }
    // Silence sits at 128 here: 256.0 scales to 1 and is stored as 129, -32768.0 scales to -128
    // and is stored as 0.
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(RoundClamped(values[i] * (1.0f / 256.0f), -128, 127) + 128);
}

}  // namespace conversion
