// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave pane's two section fields and the Cycle box between them: typed
// mm:ss times, with tenths where typed ("0:01.4"), that set the byte offsets
// sectionStart and sectionEnd of the WavePlayer within the played file,
// committed by Enter.
#include <cstdint>
#include <string_view>

#include "platform/window_system.h"

namespace wave {

class WavePlayer;

// Tenths of a second, 0 to 60399, unlimited otherwise (1:75 is 135 seconds,
// 1:75.5 is 135.5).
bool ParseWaveTime(std::string_view text, uint32_t* tenths);

// Enter in the section start / end field: sets sectionStart / sectionEnd
// within the played file, then rewrites the field with the time in force,
// to the tenth.
void CommitSectionStart(WavePlayer& player, platform::WindowHandle mainWindow);
void CommitSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow);

// The section start / end a number of tenths of a second (of played time)
// earlier or later than the field shows, limited as a typed time is.
void NudgeSectionStart(WavePlayer& player, platform::WindowHandle mainWindow, int tenths);
void NudgeSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow, int tenths);

// Both fields show the section in force, to the tenth (after it moved with
// a step taken while playing).
void ShowWaveSection(const WavePlayer& player, platform::WindowHandle mainWindow);

// After a finished recording or a change of wave type: enables the wave section
// fields (once a recording exists) and sets the section to the whole played file.
void ResetWaveSection(WavePlayer& player, platform::WindowHandle mainWindow);

}  // namespace wave
