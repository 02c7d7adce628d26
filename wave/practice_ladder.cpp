// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/practice_ladder.h"

namespace wave {

// The limits are checked while the value is still a long: narrowed first, 65537 would become 1
// instead of 20.
int16_t ClampPasses(long value) {
    if (value < kFewestPasses) return kFewestPasses;
    if (value > kMostPasses) return kMostPasses;
    return static_cast<int16_t>(value);
}

void PracticeLadder::Start(LadderStep firstStep, int16_t passesPerStep) {
    position.step = firstStep;
    position.pass = 1;
    position.passes = ClampPasses(passesPerStep);
}

LadderStep PracticeLadder::NextStep() const { return FasterOnLadder(position.step); }

bool PracticeLadder::LastPassOfStep() const { return position.step && position.pass >= position.passes; }

void PracticeLadder::PassEnded() {
    // With `passes` at 3, a stretch step counts 1, 2, 3 and stays there, so LastPassOfStep() holds
    // until ClimbTo() or Start().
    if (!position.step || position.pass < position.passes) ++position.pass;
}

// Leaves `passes` alone, so the new step gets as many as the one before.
void PracticeLadder::ClimbTo(LadderStep step) {
    position.step = step;
    position.pass = 1;
}

}  // namespace wave
