// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "conversion/onset_finder.h"

namespace {

// Feeds the signal in chunks of up to 1000 samples, so 22050 samples end with a chunk of 50. All
// calls append to one list, and each position counts from the start of the signal, not of its
// chunk.
std::vector<uint32_t> CutsOf(const std::vector<float>& x, int32_t rate) {
    conversion::OnsetFinder finder(rate);
    std::vector<conversion::Onset> onsets;
    for (size_t at = 0; at < x.size(); at += 1000)
        finder.Feed(x.data() + at, static_cast<uint32_t>(std::min<size_t>(1000, x.size() - at)), onsets);
    std::vector<uint32_t> cuts;
    for (const conversion::Onset& onset : onsets) cuts.push_back(onset.at);
    return cuts;
}

TEST(OnsetFinder, CutsJustBeforeEachAttackAndNowhereInAHeldChord) {
    const int32_t rate = 22050;
    // 9000 is the first sample of a chunk, so a cut before it falls in the chunk already fed.
    const size_t attacks[3] = {1234, 9000, 15555};
    std::vector<float> x(22050, 0.0f);
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // A beating chord underneath, whose dips must not count as attacks.
        for (double f : {261.63, 329.63, 392.0}) x[i] += static_cast<float>(2000.0 * std::sin(2 * std::numbers::pi * f * t));
        for (size_t a : attacks) {
            // Both are unsigned, so i - a would wrap before the attack.
            if (i < a) continue;
            const double u = static_cast<double>(i - a) / rate;
            // The phase of 1.0 makes the attack jump by about 10100 at its first sample; the decay
            // leaves about 10 by the next attack.
            x[i] += static_cast<float>(12000.0 * std::sin(2 * std::numbers::pi * 600.0 * u + 1.0) * std::exp(-20.0 * u));
        }
    }
    // The chord itself starts at sample 0, which is no cut.
    const std::vector<uint32_t> cuts = CutsOf(x, rate);
    // Must stop here on a mismatch, as the loop reads three cuts.
    ASSERT_EQ(cuts.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_LE(cuts[k], attacks[k]);
        // 22050 / 1000 gives 22 samples, so the first cut must lie in 1212 to 1234.
        EXPECT_GE(cuts[k] + rate / 1000, attacks[k]);  // within a millisecond before
    }
}

}  // namespace
