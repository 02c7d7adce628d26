// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/loop_crossfade.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Needs `end` at least the fade's length, and positions on whole frames. With 4 units a frame, end
// 400, 10 fade frames and nextStart 24, the fade starts at 360; reading 40 from 340 gives offset
// 20, 5 frames, 4 of them silent, leadFrom 0.
bool PlanLoopCrossfade(uint64_t nextStart, uint64_t end, uint64_t fadeFrames, uint64_t frameUnits, uint64_t at,
                       uint64_t units, LoopCrossfade* plan) {
    if (fadeFrames == 0 || units == 0) return false;
    const uint64_t fadeStart = end - fadeFrames * frameUnits;
    const uint64_t first = std::max(at, fadeStart);
    const uint64_t last = std::min(at + units, end);
    if (first >= last) return false;
    plan->offset = first - at;
    plan->firstIndex = (first - fadeStart) / frameUnits;
    plan->frames = (last - first) / frameUnits;
    // The frames as far before the next start as these are before the end.
    const uint64_t back = end - first;
    plan->silent = back > nextStart ? std::min((back - nextStart) / frameUnits, plan->frames) : 0;
    // Means something only while `silent` is below `frames`.
    plan->leadFrom = nextStart + plan->silent * frameUnits - back;
    return true;
}

float CrossfadeMix(float ending, float next, uint64_t index, uint64_t fadeFrames) {
    // The half step keeps both ends symmetric: 4 frames give shares 0.125, 0.375, 0.625 and 0.875.
    const float in = (static_cast<float>(index) + 0.5f) / static_cast<float>(fadeFrames);
    return ending * (1.0f - in) + next * in;
}

int16_t RoundToInt16(float sample) { return static_cast<int16_t>(std::clamp(std::lround(sample), -32768L, 32767L)); }

}  // namespace platform
