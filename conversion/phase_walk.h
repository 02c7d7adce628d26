// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pitch stage's phase after any count of inputs from a run's start,
// without walking every input. The walk depends on the phase alone, so once
// the phase comes back to a value it had, everything after repeats: the
// first time round, the phase is marked every so many inputs; later counts
// start from the mark before them.
#include <cstdint>

#include "conversion/pitch_shift.h"

namespace conversion {

class PhaseWalk {
public:
    // A fresh walk of `stage` from `start`.
    void Begin(const PITCHSHIFT& stage, float start);
    // The phase after `inputs` inputs; each call asks for at least as many as the one before.
    float After(uint64_t inputs);
    // The count of inputs after which the phase repeats, once found (0 until then).
    uint64_t Period() const { return period_; }

private:
    // Inputs walked before the phase that is watched for, past the few
    // values the walk may take only once on the way into its cycle.
    static constexpr uint64_t kWatchFrom = 16;
    static constexpr uint32_t kStride = 1024;   // inputs between marks
    static constexpr uint32_t kMarks = 8192;    // so periods of up to 8 million inputs are found
    float Repeated(uint64_t inputs) const;

    const PITCHSHIFT* stage_ = nullptr;
    float start_ = 0.0f;
    float watched_ = 0.0f;  // the phase after kWatchFrom inputs
    uint64_t walked_ = 0;   // inputs walked so far, and the phase after them
    float phase_ = 0.0f;
    uint64_t period_ = 0;
    float marks_[kMarks] = {};  // [j]: after kWatchFrom + j * kStride inputs
};

}  // namespace conversion
