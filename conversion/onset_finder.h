// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the attacks of a recording as it streams past: the Studio engine
// shares a recording out between stretches at attacks, where the join is
// masked by the attack.
#include <cstdint>
#include <vector>

namespace conversion {

struct Onset {
    uint32_t at = 0;        // the sample just before the attack
    float strength = 1.0f;  // how far it stands above what came before, from 1
};

class OnsetFinder {
public:
    explicit OnsetFinder(int32_t sampleRate);

    // Feeds the next samples (16-bit scale); appends each attack found, in
    // order (the same vector every time: the last one's strength is settled
    // over the frames after it).
    void Feed(const float* samples, uint32_t count, std::vector<Onset>& onsets);

private:
    static constexpr int kHistory = 20;  // frames of energy kept, about 50 ms
    static constexpr int kRecent = 4;    // frames of samples kept, to place the attack
    static constexpr uint32_t kMaxHop = 512;

    // The energy of the samples, and of their steps from one to the next,
    // which weighs the high partials: a note over a held chord stands out in
    // the second long before it does in the first.
    struct Track {
        double energies[kHistory] = {};
        double sum = 0;
        double before = 0;  // the level the last attack is measured against
        float recent[kRecent * kMaxHop] = {};
    };

    bool EndFrame(Onset& onset, std::vector<Onset>& onsets);
    // Where in the kept samples an attack on `track` begins, and how strong
    // it is; false: none.
    bool Attack(Track& track, double energy, double floor, int64_t& at, double& strength) const;
    double Energy(const Track& track, int framesBack) const {
        return track.energies[(frames - framesBack + 2 * kHistory) % kHistory];
    }

    uint32_t hop;          // frame length, about 2.5 ms
    uint32_t margin;       // the cut lies this far before the attack
    uint32_t minimumGap;   // between two cuts
    Track level, steps;
    int settling = 0;  // frames left in which the last attack's strength may still grow
    float previous = 0;    // the last sample seen
    int64_t frames = 0;    // whole frames seen
    int64_t lastCut;
    uint32_t filled = 0;   // samples of the current frame
    int64_t position = 0;  // samples seen
};

}  // namespace conversion
