// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command table of the main window: every button, the track list and the
// menu items turned into session calls in a fixed order, and the focus move after.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

// Runs the command when it is recognised (code 0; the track list on a confirmed
// selection) and returns true; false asks for the default handling.
bool RunCommand(session::Session& session, platform::WindowHandle mainWindow, int id, int code);

}  // namespace shell
