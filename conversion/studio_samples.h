// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the Studio engine's float samples (16-bit scale) into the bytes of the
// converted file: rounded to the nearest sample of the width, clipped to its
// range. An 8-bit recording brings its own rounding noise, which the stretch
// keeps, so the second rounding needs no dither of its own: added dither
// raised the noise by 5 dB and hid quiet attacks under it.
#include <cstdint>

namespace conversion {

class StudioSampleEncoder {
public:
    explicit StudioSampleEncoder(uint32_t bytesPerSample) : bytes(bytesPerSample) {}

    // Writes `count` samples into `out` (count × bytesPerSample bytes).
    void Encode(const float* values, uint32_t count, uint8_t* out);

private:
    uint32_t bytes;
};

}  // namespace conversion
