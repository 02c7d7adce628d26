// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the user chooses for recording, converting and playing back,
// as one value: read and written whole by the settings file and the Wave
// Settings dialog, handed whole to the engine.
#include <cstdint>

#include "conversion/conversion_job.h"
#include "conversion/stretch_step.h"
#include "wave/practice_ladder.h"

namespace wave {

enum class PlaybackMode : int16_t { OctaveDown = 0, RealPitch = 1 };

inline constexpr int kSampleRates = 4;  // 8000, 11025, 22050, 44100 Hz
inline constexpr int kSampleWidths = 2; // 8, 16 bits
inline constexpr int kFftSizes = 4;     // 256, 512, 1024, 2048

struct WaveSettings {
    int16_t rateIndex = 2;     // of kSampleRates
    int16_t bitsIndex = 0;     // of kSampleWidths
    conversion::StretchStep step = conversion::kFirstRunStep;
    conversion::ConversionEngine engine = conversion::ConversionEngine::Studio;
    int16_t fftSizeIndex = 1;  // of kFftSizes
    bool climb = false;        // a cycled Real Pitch playback climbs to full speed
    int16_t passesPerStep = kDefaultPasses;
    PlaybackMode playback = PlaybackMode::RealPitch;

    bool operator==(const WaveSettings&) const = default;
};

// The same settings with every index inside its table.
WaveSettings Checked(WaveSettings settings);

}  // namespace wave
