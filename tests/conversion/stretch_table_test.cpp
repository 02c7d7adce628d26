// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "conversion/stretch_table.h"

namespace {

// Checks the filled stretch table and the FFT size rows against values written out here; Filled
// hands each table test its own copy, zeroed before FillStretchTable runs.
conversion::StretchTable Filled() {
    conversion::StretchTable table{};
    conversion::FillStretchTable(table);
    return table;
}

TEST(StretchTable, EntriesThatDifferBetweenColumns) {
    const conversion::StretchTable t = Filled();
    // The first three numbers are indices, not values: {3, 1, 0, ...} is the first step at 44100
    // Hz and 16 bits. Semitones are compared exactly as floats.
    struct Case { int rate, bits, step; float semitones; int code; };
    const Case cases[] = {
        {3, 1, 0, -3.35f, 1}, {2, 0, 3, -6.9f, 4}, {1, 0, 1, -4.5f, 2}, {1, 1, 1, -4.6f, 2},
        {2, 1, 0, -3.4f, 1},  {0, 0, 3, -6.95f, 4}, {1, 0, 2, -5.9f, 3}, {0, 1, 2, -5.8f, 3},
        {2, 1, 2, -6.0f, 3},  {3, 0, 0, -3.35f, 1},
    };
    for (const Case& c : cases) {
        const conversion::StretchEntry& e = t.rates[c.rate].widths[c.bits].steps[c.step];
        EXPECT_EQ(e.semitones, c.semitones) << c.rate << "/" << c.bits << "/" << c.step;
        EXPECT_EQ(e.code, c.code) << c.rate << "/" << c.bits << "/" << c.step;
    }
}

TEST(StretchTable, FormatValuesAndTheLastThreeSteps) {
    const conversion::StretchTable t = Filled();
    const int rates[] = {8000, 11025, 22050, 44100};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(t.rates[r].sampleRate, rates[r]);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(t.rates[r].widths[b].bitsPerSample, b == 0 ? 8 : 16);
            const float tail[] = {-12.0f, -16.0f, -19.0f};
            // Steps 4 to 6 do not vary with rate or width, and a code is the step index plus one,
            // so the step at -12 semitones has code 5.
            for (int s = 4; s < 7; ++s) {
                EXPECT_EQ(t.rates[r].widths[b].steps[s].code, s + 1);
                EXPECT_EQ(t.rates[r].widths[b].steps[s].semitones, tail[s - 4]);
            }
        }
    }
}

TEST(StretchTable, FftSizes) {
    conversion::FftSizeRow rows[4];
    // Filled with a pattern first, so that a field left unset cannot pass as zeroed memory.
    std::memset(rows, 0x55, sizeof rows);
    conversion::FillFftSizes(rows);
    const char* labels[] = {"256", "512", "1024", "2048"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(rows[i].label, labels[i]);
        EXPECT_EQ(rows[i].value, 256 << i);
    }
}

}  // namespace
