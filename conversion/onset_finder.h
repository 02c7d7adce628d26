// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the attacks of a recording as it streams past, so that the Studio
// engine can start a fresh stretch at each one: Rubber Band places an attack
// exactly only at the start of its input.
#include <cstdint>
#include <vector>

namespace conversion {

class OnsetFinder {
public:
    explicit OnsetFinder(int32_t sampleRate);

    // Feeds the next samples (16-bit scale); appends to `cuts` the sample just
    // before each attack found, in order.
    void Feed(const float* samples, uint32_t count, std::vector<uint32_t>& cuts);

private:
    static constexpr int kHistory = 20;  // frames of energy kept, about 50 ms
    static constexpr int kRecent = 4;    // frames of samples kept, to place the attack
    static constexpr uint32_t kMaxHop = 512;

    bool EndFrame(uint32_t& cut);
    double Energy(int framesBack) const { return energies[(frames - framesBack + 2 * kHistory) % kHistory]; }

    uint32_t hop;          // frame length, about 2.5 ms
    uint32_t margin;       // the cut lies this far before the attack
    uint32_t minimumGap;   // between two cuts
    double energies[kHistory] = {};
    int64_t frames = 0;    // whole frames seen
    int64_t lastCut;
    uint32_t filled = 0;   // samples of the current frame
    double sum = 0;
    float recent[kRecent * kMaxHop] = {};
    int64_t position = 0;  // samples seen
};

}  // namespace conversion
