// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The named loops of the source in the drive: the Loops dialog (add the
// cycle, rename, delete, make one the cycle) and the keys that make the next
// or the previous loop the cycle.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void RunLoopsDialog(session::Session& session, platform::WindowHandle mainWindow);
// `step` +1: the loop after the cycle, -1: the one before; the status bar names it.
void StepToLoop(session::Session& session, platform::WindowHandle mainWindow, int step);

}  // namespace shell
