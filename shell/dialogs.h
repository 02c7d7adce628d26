// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two settings dialogs and the About box. The dialogs change the session's
// settings in memory only; the settings file is written at shutdown.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void RunCdSettings(session::Session& session, platform::WindowHandle mainWindow);
void RunWaveSettings(session::Session& session, platform::WindowHandle mainWindow);
void ShowAboutBox(platform::WindowHandle mainWindow);

// The About box's text; its first line is the program and version.
extern const char kAboutText[];

}  // namespace shell
