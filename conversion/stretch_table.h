// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace conversion {

// How many time-stretch steps there are (StretchStep names them).
inline constexpr int kStretchSteps = 7;

// Constant conversion parameters, indexed by rateIndex, bitsIndex and slowDownIndex.
struct StretchEntry {
    float semitones;   // pitch stage shift; negative lowers pitch and lengthens
    int32_t code;      // processing code 1..7
};

struct StretchWidthGroup {
    StretchEntry steps[kStretchSteps];
    int16_t bitsPerSample;
};

struct StretchRateGroup {
    StretchWidthGroup widths[2];
    int32_t sampleRate;
};

struct StretchTable {
    StretchRateGroup rates[4];
};

struct FftSizeRow {
    char label[10];
    int32_t value;
};

void FillStretchTable(StretchTable& table);
void FillFftSizes(FftSizeRow (&rows)[4]);

}  // namespace conversion
