// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion job run on the wave engine's temporary files.
#include <cstdint>

#include "conversion/conversion_job.h"
#include "conversion/progress_window.h"

namespace wave {

class WavePlayer;

// Converts files[0] into files[1] with the player's settings and progress
// window: 1 when the loop ran (also when cancelled or stopped for lack of
// space), with files[1].length set and freeDiskBytes reduced by it; 0 when a
// file cannot be opened, with both unchanged.
int32_t ConvertRecording(WavePlayer& player);

// Converts files[0] at stretch step `step` into the file at `path`, with the
// player's other settings and the given progress; freeDiskBytes is reduced
// by what was written. The file's length is the result's writtenBytes.
conversion::ConversionResult ConvertRecordingAtStep(WavePlayer& player, int16_t step, const char* path,
                                                    conversion::ProgressWindow& progress);

}  // namespace wave
