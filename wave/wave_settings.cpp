// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/wave_settings.h"

namespace wave {

namespace {
// Replaces each index outside its table and an unrecognised step with its default, field by field,
// so one bad value does not discard the rest. With four sample rates, 3 stays and 4 becomes 2;
// passes are clamped instead.
int16_t Within(int16_t value, int count, int16_t fallback) { return value >= 0 && value < count ? value : fallback; }
}  // namespace

WaveSettings Checked(WaveSettings settings) {
    const WaveSettings defaults;
    settings.rateIndex = Within(settings.rateIndex, kSampleRates, defaults.rateIndex);
    settings.bitsIndex = Within(settings.bitsIndex, kSampleWidths, defaults.bitsIndex);
    settings.fftSizeIndex = Within(settings.fftSizeIndex, kFftSizes, defaults.fftSizeIndex);
    if (!conversion::StepFromIndex(conversion::StepIndex(settings.step))) settings.step = defaults.step;
    settings.passesPerStep = ClampPasses(settings.passesPerStep);
    return settings;
}

}  // namespace wave
