// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The status bar's line during a climb to full speed: "50%: pass 2 of 3".
#include <string>

#include "wave/practice_ladder.h"

namespace shell {

std::string ClimbStatusText(const wave::LadderPosition& heard);
void ShowClimbStatus(const wave::LadderPosition& heard);
// A step that could not be made: said now, and with every pass after it.
void ShowStepPassedBy(const std::string& text);
// The climb's playback ended: the bar says again what it said before.
void EndClimbStatus();

}  // namespace shell
