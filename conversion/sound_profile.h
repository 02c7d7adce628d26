// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How loud a recording is and how low it reaches, 10 ms by 10 ms, as it
// streams past: where the Studio engine joins two stretches, it tells how far
// the later one may move to meet the earlier in step. Every sample of a move
// moves the notes of that part too (a violin's vibrato drifted from its place
// by up to 8 ms where every seam might move by 10 ms, a piano's attacks by
// 2.5 ms), so a part moves no further than the sound at its join needs.
#include <cstdint>
#include <vector>

namespace conversion {

class SoundProfile {
public:
    explicit SoundProfile(int32_t sampleRate);

    // Feeds the next samples (any scale).
    void Feed(const float* samples, uint32_t count);
    // Below how many Hz nothing counts within `reach` samples of `sample`:
    // one of the edges, the highest when nothing below it does.
    double LowestAround(uint32_t sample, uint32_t reach) const;
    // The energy of the samples in [from, to), in whole blocks.
    double EnergyOf(uint32_t from, uint32_t to) const;

    static constexpr double kEdges[3] = {50.0, 100.0, 200.0};

private:
    struct Biquad {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double Step(double x);
    };
    struct Block {
        double total = 0;
        double below[2] = {};  // below the second edge, and the third
    };

    uint32_t blockLength;
    Biquad filters[2][2];  // two in a row: fourth order
    Block current;
    uint32_t filled = 0;
    std::vector<Block> blocks;
};

}  // namespace conversion
