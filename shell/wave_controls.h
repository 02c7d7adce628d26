// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the shell does when the engines report: the wave engine's state
// change and the CD cycle end (installed at start-up).
#include "platform/window_system.h"

namespace shell {

// The wave control-state update, after every change of the wave engine's state.
void UpdateWaveControls(platform::WindowHandle mainWindow);
// The CD cycle-end hook: ends a running recording (and stops the CD); true when
// it did.
bool StopRecordingAtCycleEnd(platform::WindowHandle mainWindow);

}  // namespace shell
