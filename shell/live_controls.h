// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD pane's live speed and pitch fields: Enter commits what was typed,
// Tab moves on through the three and back into the ring; the fields always
// show the speed and pitch in force.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void InstallLiveControls(session::Session& session, platform::WindowHandle mainWindow);
// Writes the speed and pitch in force into the fields.
void ShowLive(const session::Session& session, platform::WindowHandle mainWindow);

}  // namespace shell
