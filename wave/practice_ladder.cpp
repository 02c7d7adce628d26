// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/practice_ladder.h"

namespace wave {

// Keeps the place in a climb that counts stretch steps down to 0 and then to full speed, -1. Once
// Start has set it, PassEnded repeats a step and ClimbTo moves on, while NextStep and
// LastPassOfStep only answer.
int16_t ClampPasses(long value) {
    if (value < kFewestPasses) return kFewestPasses;
    if (value > kMostPasses) return kMostPasses;
    return static_cast<int16_t>(value);
}

void PracticeLadder::Start(int16_t firstStep, int16_t passesPerStep) {
    position.step = firstStep < 0 ? kFullSpeed : firstStep;
    position.pass = 1;
    position.passes = ClampPasses(passesPerStep);
}

int16_t PracticeLadder::NextStep() const {
    return position.step <= 0 ? kFullSpeed : static_cast<int16_t>(position.step - 1);
}

bool PracticeLadder::LastPassOfStep() const {
    return position.step != kFullSpeed && position.pass >= position.passes;
}

void PracticeLadder::PassEnded() {
    // With 3 passes per step the count goes 1, 2, 3 and stays there.
    if (position.step == kFullSpeed || position.pass < position.passes) ++position.pass;
}

void PracticeLadder::ClimbTo(int16_t step) {
    position.step = step < 0 ? kFullSpeed : step;
    position.pass = 1;
}

}  // namespace wave
