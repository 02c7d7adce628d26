// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/sound_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace conversion {

namespace {

// A band with less than this share of the sound is masked by the rest where
// it dips at a join (-10 dB). A tenth of a held 55 Hz tone's level, where the
// stretches met out of step, dipped by 6.6 dB.
constexpr double kCounts = 0.1;

}  // namespace

double SoundProfile::Biquad::Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

SoundProfile::SoundProfile(int32_t sampleRate) {
    const double rate = sampleRate > 0 ? sampleRate : 8000;
    blockLength = static_cast<uint32_t>(std::max(1.0, rate / 100));
    // Fourth-order Butterworth low-passes a little below the second and third
    // edges, so that a partial just above an edge hardly passes.
    const double q[2] = {0.5412, 1.3066};
    for (int k = 0; k < 2; ++k) {
        const double w = 2 * std::numbers::pi * std::min(0.8 * kEdges[k + 1], 0.4 * rate) / rate;
        for (int stage = 0; stage < 2; ++stage) {
            const double alpha = std::sin(w) / (2 * q[stage]);
            const double c = std::cos(w), a0 = 1 + alpha;
            Biquad& f = filters[k][stage];
            f.b0 = f.b2 = (1 - c) / 2 / a0;
            f.b1 = (1 - c) / a0;
            f.a1 = -2 * c / a0;
            f.a2 = (1 - alpha) / a0;
        }
    }
}

void SoundProfile::Feed(const float* samples, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const double x = samples[i];
        current.total += x * x;
        for (int k = 0; k < 2; ++k) {
            const double y = filters[k][1].Step(filters[k][0].Step(x));
            current.below[k] += y * y;
        }
        if (++filled == blockLength) {
            blocks.push_back(current);
            current = Block{};
            filled = 0;
        }
    }
}

double SoundProfile::LowestAround(uint32_t sample, uint32_t reach) const {
    const size_t first = (sample > reach ? sample - reach : 0) / blockLength;
    const size_t last = std::min<size_t>((uint64_t{sample} + reach) / blockLength, blocks.size());
    Block sum;
    for (size_t b = first; b < last; ++b) {
        sum.total += blocks[b].total;
        for (int k = 0; k < 2; ++k) sum.below[k] += blocks[b].below[k];
    }
    if (sum.below[0] > kCounts * sum.total) return kEdges[0];
    if (sum.below[1] > kCounts * sum.total) return kEdges[1];
    return kEdges[2];
}

double SoundProfile::EnergyOf(uint32_t from, uint32_t to) const {
    double sum = 0;
    const size_t last = std::min<size_t>(to / blockLength, blocks.size());
    for (size_t b = from / blockLength; b < last; ++b) sum += blocks[b].total;
    return sum;
}

}  // namespace conversion
