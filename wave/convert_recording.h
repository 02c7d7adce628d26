// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion job run on the wave engine's two temporary files.
#include <cstdint>

namespace wave {

class WavePlayer;

// Converts files[0] into files[1] with the player's settings and progress
// window: 1 when the loop ran (also when cancelled or stopped for lack of
// space), with files[1].length set and freeDiskBytes reduced by it; 0 when a
// file cannot be opened, with both unchanged.
int32_t ConvertRecording(WavePlayer& player);

}  // namespace wave
