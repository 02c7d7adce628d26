// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/stretch_table.h"

#include <cstring>

namespace conversion {

namespace {

// Semitone shifts by step, then by column (8000/8, 8000/16, 11025/8, 11025/16,
// 22050/8, 22050/16, 44100/8, 44100/16). The small differences between columns
// were tuned by ear and are kept as they are.
constexpr float kSemitones[7][8] = {
    {-3.2f, -3.2f, -3.2f, -3.2f, -3.2f, -3.4f, -3.35f, -3.35f},
    {-4.6f, -4.6f, -4.5f, -4.6f, -4.6f, -4.5f, -4.5f, -4.5f},
    {-5.8f, -5.8f, -5.9f, -5.9f, -5.9f, -6.0f, -6.0f, -6.0f},
    {-6.95f, -6.95f, -7.0f, -7.0f, -6.9f, -7.0f, -7.0f, -7.0f},
    {-12.0f, -12.0f, -12.0f, -12.0f, -12.0f, -12.0f, -12.0f, -12.0f},
    {-16.0f, -16.0f, -16.0f, -16.0f, -16.0f, -16.0f, -16.0f, -16.0f},
    {-19.0f, -19.0f, -19.0f, -19.0f, -19.0f, -19.0f, -19.0f, -19.0f},
};

// Order matters here: entry r owns columns 2r and 2r + 1 of kSemitones, so reordering one means
// reordering the other.
constexpr int32_t kSampleRates[4] = {8000, 11025, 22050, 44100};
constexpr int16_t kBitsPerSample[2] = {8, 16};

}  // namespace

void FillStretchTable(StretchTable& table) {
    for (int rate = 0; rate < 4; ++rate) {
        StretchRateGroup& group = table.rates[rate];
        for (int bits = 0; bits < 2; ++bits) {
            StretchWidthGroup& width = group.widths[bits];
            for (int step = 0; step < 7; ++step) {
                // Two sample sizes share each rate, hence the column: 22050 Hz at 16 bits is rate
                // 2, bits 1, so column 5, which holds -3.4 at step 0.
                width.steps[step].semitones = kSemitones[step][rate * 2 + bits];
                width.steps[step].code = step + 1;
            }
            width.bitsPerSample = kBitsPerSample[bits];
        }
        group.sampleRate = kSampleRates[rate];
    }
}

void FillFftSizes(FftSizeRow (&rows)[4]) {
    constexpr const char* kLabels[4] = {"256", "512", "1024", "2048"};
    for (int i = 0; i < 4; ++i) {
        // Each label is shorter than its field; clearing first leaves zeros, not old contents, in
        // the bytes after the terminator.
        std::memset(rows[i].label, 0, sizeof rows[i].label);
        std::strcpy(rows[i].label, kLabels[i]);
        // Doubles in step with kLabels: i = 3 gives 256 << 3 = 2048.
        rows[i].value = 256 << i;
    }
}

}  // namespace conversion
