// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/sound_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using conversion::SoundProfile;

// A sum of sines and the floor expected for it; amplitudes are relative, scaled by 8000 when the
// samples are made.
struct Sound {
    const char* what;
    std::vector<std::pair<double, double>> partials;  // Hz, amplitude
    double lowest;                                    // what the profile tells
};

TEST(SoundProfile, TellsBelowWhichNothingCounts) {
    // Each floor lies under the lowest partial that counts: 55 Hz gives 50, 392 Hz gives 200. A 55
    // Hz partial at 0.2 carries 0.04 of 1.04, about 4 % of the energy, and is passed over; at 0.5
    // it carries 0.25 of 1.25, 20 %, and counts.
    const Sound sounds[] = {
        {"a bass note", {{55.0, 1.0}, {110.0, 0.5}}, 50.0},
        {"a cello's low note", {{131.0, 1.0}, {262.0, 0.5}}, 100.0},
        {"a violin's note", {{392.0, 1.0}, {784.0, 0.5}}, 200.0},
        // Under a tenth of the energy: masked where it dips.
        {"a violin over a faint bass", {{392.0, 1.0}, {55.0, 0.2}}, 200.0},
        {"a violin over a bass", {{392.0, 1.0}, {55.0, 0.5}}, 50.0},
    };
    for (const int32_t rate : {8000, 22050, 44100}) {
        for (const Sound& sound : sounds) {
            SCOPED_TRACE(std::string(sound.what) + " at " + std::to_string(rate));
            std::vector<float> x(static_cast<size_t>(rate), 0.0f);
            for (size_t i = 0; i < x.size(); ++i)
                for (auto [hz, amplitude] : sound.partials)
                    x[i] += static_cast<float>(8000.0 * amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
            SoundProfile profile(rate);
            profile.Feed(x.data(), static_cast<uint32_t>(x.size()));
            // Both arguments scale with the rate, so every rate is asked about the same moment,
            // half a second in.
            EXPECT_EQ(profile.LowestAround(static_cast<uint32_t>(rate / 2), static_cast<uint32_t>(rate / 20)),
                      sound.lowest);
        }
    }
}

TEST(SoundProfile, EnergyOfWholeBlocks) {
    const int32_t rate = 22050;
    // Integer division: 220 samples, not 220.5.
    const uint32_t block = rate / 100;
    // The 7 extra samples fill no block, so their energy of 70000 must stay out of the sum.
    std::vector<float> x(static_cast<size_t>(100 * block + 7), 0.0f);
    // Starting on a block's edge, sample 11000, keeps the 50 blocks before it at exactly zero;
    // either sign squares to 10000.
    for (size_t i = 50 * block; i < x.size(); ++i) x[i] = (i % 2 == 0) ? 100.0f : -100.0f;
    SoundProfile profile(rate);
    profile.Feed(x.data(), static_cast<uint32_t>(x.size()));
    EXPECT_EQ(profile.EnergyOf(0, 50 * block), 0.0);
    // Up to what was fed, the last block only once it is whole.
    EXPECT_DOUBLE_EQ(profile.EnergyOf(40 * block, 200 * block), 10000.0 * 50 * block);
}

}  // namespace
