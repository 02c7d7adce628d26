// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "conversion/rate_multiplier.h"

namespace {

using conversion::Downsampler;
using conversion::Upsampler;

// Two tones within the lower band, in cycles per lower-rate sample (0.44 is
// 0.88 of its Nyquist frequency), at time t in lower-rate samples.
double Band(double t) {
    return std::sin(2 * std::numbers::pi * 0.0237 * t) + 0.5 * std::sin(2 * std::numbers::pi * 0.44 * t + 1.0);
}

// Pushes in pieces of uneven sizes, as the engine's reads and the stretcher's output come.
template <class Filter>
std::vector<float> PushAll(Filter& filter, const std::vector<float>& x) {
    std::vector<float> out;
    const size_t pieces[] = {1, 700, 33, 4096, 5};
    for (size_t at = 0, k = 0; at < x.size(); ++k) {
        const size_t n = std::min(pieces[k % 5], x.size() - at);
        filter.Push(x.data() + at, n, out);
        at += n;
    }
    return out;
}

TEST(RateMultiplier, UpAndDownKeepTheBandInPlaceWithNoDelay) {
    for (uint32_t factor : {2u, 4u}) {
        SCOPED_TRACE(factor);
        std::vector<float> low(12000);
        for (size_t i = 0; i < low.size(); ++i) low[i] = static_cast<float>(Band(static_cast<double>(i)));
        Upsampler up(factor);
        const std::vector<float> high = PushAll(up, low);
        // All but the look-ahead's outputs are due: each input sample lands on sample i × factor.
        ASSERT_EQ(high.size(), (low.size() - up.lookAhead()) * factor);
        double worst = 0;
        for (size_t k = 200 * factor; k < high.size(); ++k)
            worst = std::max(worst, std::fabs(high[k] - Band(static_cast<double>(k) / factor)));
        EXPECT_LT(worst, 1e-4);  // -80 dB against the 1.5 peak, most of it float rounding

        Downsampler down(factor);
        std::vector<float> back = PushAll(down, high);
        down.Finish(back);
        ASSERT_EQ(back.size(), high.size() / factor);
        worst = 0;
        for (size_t i = 200; i + 200 < back.size(); ++i) worst = std::max(worst, static_cast<double>(std::fabs(back[i] - low[i])));
        EXPECT_LT(worst, 1e-4);
    }
}

TEST(RateMultiplier, DownsamplerRemovesWhatLiesAboveTheLowerBand) {
    // At 1.05 and 1.5 of the lower Nyquist frequency, and the top of the higher band.
    for (double above : {0.525, 0.75, 1.0}) {
        std::vector<float> high(40000);
        for (size_t k = 0; k < high.size(); ++k) high[k] = static_cast<float>(std::cos(std::numbers::pi * above * static_cast<double>(k)));
        Downsampler down(2);
        const std::vector<float> out = PushAll(down, high);
        double peak = 0;
        for (size_t i = 200; i < out.size(); ++i) peak = std::max(peak, static_cast<double>(std::fabs(out[i])));
        EXPECT_LT(peak, 1e-5) << above;  // below -100 dB
    }
}

TEST(RateMultiplier, DownsamplerEndsWithoutAFadeAndDropsItsHistory) {
    // A steady level comes out steady to the last sample: the end is mirrored, not silenced.
    const std::vector<float> level(1001, 0.5f);
    Downsampler down(2);
    down.Discard(100);
    std::vector<float> out = PushAll(down, level);
    down.Finish(out);
    ASSERT_EQ(out.size(), 501u - 100u);
    EXPECT_NEAR(out.back(), 0.5f, 1e-5f);
    EXPECT_NEAR(out.front(), 0.5f, 1e-5f);  // the faded start (silence before) was dropped
}

}  // namespace
