// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The climb of a cycled playback: so many passes at the chosen stretch step,
// then so many at each faster one ("20%" last), then the recording itself at
// full speed for good. Only the order of steps and passes lives here; which
// file a step plays and when it is ready is the playback's business.
#include <cstdint>
#include <optional>

#include "conversion/stretch_step.h"

namespace wave {

// A step of the climb: a stretch step, or none for the recording itself.
using LadderStep = std::optional<conversion::StretchStep>;
inline constexpr LadderStep kFullSpeed = std::nullopt;

constexpr int16_t kFewestPasses = 1;
constexpr int16_t kMostPasses = 20;
constexpr int16_t kDefaultPasses = 3;

// Where the climb stands: the step played and the pass of it, from 1;
// `passes` is the count per step.
struct LadderPosition {
    LadderStep step = kFullSpeed;
    int16_t pass = 1;
    int16_t passes = kDefaultPasses;
};

class PracticeLadder {
public:
    // The first pass of `firstStep`; a count outside 1..20 is clamped.
    void Start(LadderStep firstStep, int16_t passesPerStep);
    const LadderPosition& Position() const { return position; }
    LadderStep Step() const { return position.step; }
    // The step after this one; full speed is followed by itself.
    LadderStep NextStep() const;
    // True when the pass now playing is the step's last (never at full speed).
    bool LastPassOfStep() const;
    // A pass ended and the step plays again: the pass counts on, at full
    // speed without end, else at most to the step's count (a step waiting
    // for the next one to be ready stays at its last pass).
    void PassEnded();
    // A pass ended and `step` (a faster one, or full speed) starts its first.
    void ClimbTo(LadderStep step);

private:
    LadderPosition position;
};

// The step after `step` on the way to full speed.
inline LadderStep FasterOnLadder(LadderStep step) {
    return step ? conversion::FasterStep(*step) : kFullSpeed;
}

int16_t ClampPasses(long value);

}  // namespace wave
