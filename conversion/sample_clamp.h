// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectral stages' outputs limited to the 16-bit range. A value above it
// becomes 32767, one below it -32768; anything else, a NaN included, passes.
#include <cstdint>

#include "conversion/simd.h"

namespace conversion {

inline float ClampSample(float v) {
    v = v > 32767.0f ? 32767.0f : v;
    return v < -32768.0f ? -32768.0f : v;
}

// ClampSample of each of `count` values; `out` may be `in`.
inline void ClampSamples(const float* in, float* out, uint32_t count) {
    const FloatX4 top = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const FloatX4 bottom = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        FloatX4 v = LoadVector<FloatX4>(in + i);
        v = v > top ? top : v;
        StoreVector(out + i, v < bottom ? bottom : v);
    }
    for (; i < count; ++i) out[i] = ClampSample(in[i]);
}

}  // namespace conversion
