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

void OnsetFinder::Feed(const float* samples, uint32_t count, std::vector<Onset>& onsets) {
    for (uint32_t i = 0; i < count; ++i) {
        const float v = samples[i];
        const float step = v - previous;
        previous = v;
        const size_t slot = static_cast<size_t>(position % (kRecent * hop));
        level.recent[slot] = v;
        steps.recent[slot] = step;
        ++position;
        level.sum += static_cast<double>(v) * v;
        steps.sum += static_cast<double>(step) * step;
        if (++filled == hop) {
            Onset onset;
            if (EndFrame(onset, onsets)) onsets.push_back(onset);
        }
    }
}

bool OnsetFinder::EndFrame(Onset& onset, std::vector<Onset>& onsets) {
    filled = 0;
    // An attack that begins late in a frame shows its strength in the next ones.
    if (settling > 0 && !onsets.empty()) {
        --settling;
        for (const Track* track : {&level, &steps})
            if (track->before > 0)
                onsets.back().strength = std::max(onsets.back().strength, static_cast<float>(track->sum / hop / track->before));
    }
    if (settling == 0) level.before = steps.before = 0;
    int64_t at = 0;
    double strength = 1.0;
    // Steps of white noise carry twice its energy.
    // Both are asked, in this order: each keeps its own history.
    const bool onLevel = Attack(level, level.sum / hop, kFloorEnergy, at, strength);
    const bool onSteps = Attack(steps, steps.sum / hop, 2 * kFloorEnergy, at, strength);
    const bool found = onLevel || onSteps;
    level.sum = steps.sum = 0;
    ++frames;
    if (!found) return false;
    at -= margin;
    if (at <= 0 || at < lastCut + minimumGap) return false;
    lastCut = at;
    settling = kRecent - 1;
    onset.at = static_cast<uint32_t>(at);
    onset.strength = static_cast<float>(strength);
    return true;
}

bool OnsetFinder::Attack(Track& track, double energy, double floor, int64_t& at, double& strength) const {
    // The level before: the frames older than those kept as samples (frames
    // before the start count as silence).
    double mean = 0, loudest = 0;
    for (int k = kRecent; k < kHistory; ++k) {
        mean += Energy(track, k);
        loudest = std::max(loudest, Energy(track, k));
    }
    mean /= kHistory - kRecent;
    track.energies[frames % kHistory] = energy;
    // An attack stands 6 dB above the mean level before and clearly above its
    // loudest frame, so the dips and swells of a beating chord do not count.
    if (energy <= floor || energy <= 4.0 * mean || energy <= 1.5 * loudest) return false;
    track.before = std::max({4.0 * mean, 1.5 * loudest, floor});
    strength = std::max(strength, energy / track.before);

    // The attack starts where the energy beyond a level between the one before
    // and the attack's begins to pile up: the lowest point of its running sum
    // over the samples kept. Found on both tracks, the earlier start holds.
    const double threshold = std::max(std::sqrt(mean * energy), floor / 4);
    const int64_t kept = std::min<int64_t>(position, kRecent * hop);
    int64_t start = position - kept;
    double running = 0, lowest = 0;
    for (int64_t s = position - kept; s < position; ++s) {
        const double v = track.recent[s % (kRecent * hop)];
        running += v * v - threshold;
        if (running < lowest) {
            lowest = running;
            start = s + 1;
        }
    }
    if (at == 0 || start < at) at = start;
    return true;
}

}  // namespace conversion
