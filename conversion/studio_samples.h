// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the Studio engine's float samples (16-bit scale) into the bytes of the
// converted file: 16-bit samples rounded to nearest, 8-bit samples reduced
// with triangular (TPDF) dither, both clipped to their range.
#include <cstdint>

namespace conversion {

class StudioSampleEncoder {
public:
    // The dither starts from the same seed every run, so a run is repeatable.
    explicit StudioSampleEncoder(uint32_t bytesPerSample) : bytes(bytesPerSample) {}

    // Writes `count` samples into `out` (count × bytesPerSample bytes).
    void Encode(const float* values, uint32_t count, uint8_t* out);

private:
    float NextDither();  // triangular on (-1, 1) of the 8-bit step

    uint32_t bytes;
    uint32_t state = 0x9E3779B9u;
};

}  // namespace conversion
