// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/onset_finder.h"

#include <algorithm>
#include <cmath>

namespace conversion {

namespace {

// Below about -50 dBFS nothing counts as an attack (the noise of an 8-bit
// recording sits near -48 dBFS but does not jump).
constexpr double kFloorEnergy = 104.0 * 104.0;

}  // namespace

OnsetFinder::OnsetFinder(int32_t sampleRate) {
    const uint32_t rate = sampleRate > 0 ? static_cast<uint32_t>(sampleRate) : 8000;
    hop = std::clamp<uint32_t>(rate / 400, 16, kMaxHop);
    margin = std::max<uint32_t>(rate / 5000, 1);
    minimumGap = rate / 20;
    lastCut = -static_cast<int64_t>(minimumGap);
}

void OnsetFinder::Feed(const float* samples, uint32_t count, std::vector<uint32_t>& cuts) {
    for (uint32_t i = 0; i < count; ++i) {
        const float v = samples[i];
        recent[position % (kRecent * hop)] = v;
        ++position;
        sum += static_cast<double>(v) * v;
        if (++filled == hop) {
            uint32_t at = 0;
            if (EndFrame(at)) cuts.push_back(at);
        }
    }
}

bool OnsetFinder::EndFrame(uint32_t& cut) {
    const double energy = sum / hop;
    sum = 0;
    filled = 0;
    // The level before: the frames older than those kept as samples (frames
    // before the start count as silence).
    double mean = 0, loudest = 0;
    for (int k = kRecent; k < kHistory; ++k) {
        mean += Energy(k);
        loudest = std::max(loudest, Energy(k));
    }
    mean /= kHistory - kRecent;
    energies[frames % kHistory] = energy;
    ++frames;
    // An attack stands 6 dB above the mean level before and clearly above its
    // loudest frame, so the dips and swells of a beating chord do not count.
    if (energy <= kFloorEnergy || energy <= 4.0 * mean || energy <= 1.5 * loudest) return false;

    // The attack starts where the energy beyond a level between the one before
    // and the attack's begins to pile up: the lowest point of its running sum
    // over the samples kept.
    const double level = std::max(std::sqrt(mean * energy), kFloorEnergy / 4);
    const int64_t kept = std::min<int64_t>(position, kRecent * hop);
    int64_t at = position - kept;
    double running = 0, lowest = 0;
    for (int64_t s = position - kept; s < position; ++s) {
        const double v = recent[s % (kRecent * hop)];
        running += v * v - level;
        if (running < lowest) {
            lowest = running;
            at = s + 1;
        }
    }
    at -= margin;
    if (at <= 0 || at < lastCut + minimumGap) return false;
    lastCut = at;
    cut = static_cast<uint32_t>(at);
    return true;
}

}  // namespace conversion
