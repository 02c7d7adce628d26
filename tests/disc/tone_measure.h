// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pitch of a stretch of interleaved stereo frames, from its rising zero crossings.
#include <cstddef>
#include <cstdint>
#include <vector>

inline double MeasureHz(const int16_t* stereo, size_t frames, int channel = 0) {
    size_t crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < frames; ++i) {
        if (stereo[2 * (i - 1) + channel] < 0 && stereo[2 * i + channel] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * 44100.0 / static_cast<double>(last - first);
}

inline double MeasureHz(const std::vector<int16_t>& stereo, size_t firstFrame, size_t frames) {
    return MeasureHz(stereo.data() + 2 * firstFrame, frames);
}

#include <algorithm>
#include <cmath>

// Amplitude of one frequency in the left channel (Goertzel), on the sample scale.
inline double ToneLevel(const int16_t* stereo, size_t frames, double hz) {
    const double w = 2.0 * M_PI * hz / 44100.0;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double s0 = stereo[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}
