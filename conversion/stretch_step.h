// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time-stretch steps as one type: what each is called, how much longer it
// makes a recording, and its neighbours. The settings file stores a step by
// its index, 0 ("20%") to 6 ("200%"); nothing else should see that number.
#include <cmath>
#include <cstdint>
#include <optional>

#include "conversion/stretch_table.h"

namespace conversion {

enum class StretchStep : int16_t {
    Longer20 = 0,
    Longer30 = 1,
    Longer40 = 2,
    Longer50 = 3,
    Longer100 = 4,
    Longer150 = 5,
    Longer200 = 6,
};

inline constexpr StretchStep kFirstRunStep = StretchStep::Longer50;

inline constexpr const char* kStretchStepNames[kStretchSteps] = {"20%", "30%", "40%", "50%", "100%", "150%", "200%"};

constexpr int StepIndex(StretchStep step) { return static_cast<int>(step); }

// The step a stored index names; none for anything outside 0..6.
constexpr std::optional<StretchStep> StepFromIndex(long index) {
    if (index < 0 || index >= kStretchSteps) return std::nullopt;
    return static_cast<StretchStep>(index);
}

constexpr const char* StepName(StretchStep step) { return kStretchStepNames[StepIndex(step)]; }

// One step longer (slower to play); none past "200%".
constexpr std::optional<StretchStep> SlowerStep(StretchStep step) { return StepFromIndex(StepIndex(step) + 1); }
// One step shorter (faster to play); none before "20%": after it comes the
// recording itself.
constexpr std::optional<StretchStep> FasterStep(StretchStep step) { return StepFromIndex(StepIndex(step) - 1); }

// The pitch stage's shift for a recording of this rate and width (indexes of
// the table's rates and widths); negative: lower, so longer once resampled.
inline float StepSemitones(const StretchTable& table, StretchStep step, int rateIndex, int bitsIndex) {
    return table.rates[rateIndex].widths[bitsIndex].steps[StepIndex(step)].semitones;
}

// How many times longer than the recording the step makes it.
inline double StepTimeFactor(const StretchTable& table, StretchStep step, int rateIndex, int bitsIndex) {
    return std::pow(2.0, -static_cast<double>(StepSemitones(table, step, rateIndex, bitsIndex)) / 12.0);
}

}  // namespace conversion
