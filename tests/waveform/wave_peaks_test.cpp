// SPDX-License-Identifier: GPL-3.0-or-later
// The peaks themselves: a single loud frame is found at every zoom, on the
// coarse level and the fine one alike, and nothing past what is ready is
// reported while they fill.
#include <gtest/gtest.h>

#include <vector>

#include "platform/wave_peaks.h"

namespace {

TEST(WavePeaks, AClickIsFoundAtEveryZoomAndNothingPastWhatIsReady) {
    constexpr uint64_t kFrames = 44100 * 60;
    constexpr uint64_t kClick = 1234567;
    std::vector<int16_t> sound(2 * kFrames, 0);
    sound[2 * kClick + 1] = -30000;  // the right channel only
    platform::WavePeaks peaks(kFrames);
    // Filled in two parts: the first ends before the click.
    peaks.Add(sound.data(), kClick - 50000, 2);
    int low = 0, high = 0;
    ASSERT_TRUE(peaks.Range(0, kFrames, &low, &high));
    EXPECT_EQ(low, 0);
    EXPECT_LE(peaks.ReadyFrames(), kClick - 50000);
    peaks.Add(sound.data() + 2 * (kClick - 50000), kFrames - (kClick - 50000), 2);
    ASSERT_TRUE(peaks.Complete());
    struct Span {
        uint64_t from, to;
        bool holds;
    };
    for (const Span& s : {Span{0, kFrames, true}, Span{kClick - 200000, kClick + 200000, true},
                          Span{kClick - 10, kClick + 10, true}, Span{0, kClick - 20000, false},
                          Span{kClick + 20000, kFrames, false}}) {
        ASSERT_TRUE(peaks.Range(s.from, s.to, &low, &high)) << s.from;
        EXPECT_EQ(low <= -117, s.holds) << s.from << ".." << s.to << ": " << low;
        EXPECT_LE(high, 0);
    }
    EXPECT_LT(peaks.MemoryBytes(), 12000u);  // a minute: 2 bytes a 512 frames, and the coarse level
}

}  // namespace
