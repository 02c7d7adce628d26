// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD pane's live speed slider and its speed and pitch fields: Enter
// commits what was typed, a move of the slider is heard while it plays; the
// slider and the fields always show the speed and pitch in force.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void InstallLiveControls(session::Session& session, platform::WindowHandle mainWindow);
// The user moved the speed slider (Command kSliderMoved); the timer
// kLiveSliderTimer lets through a move that came too soon after the last.
void OnLiveSlider(session::Session& session, platform::WindowHandle mainWindow);
void OnLiveSliderTimer(session::Session& session, platform::WindowHandle mainWindow);
// Writes the speed and pitch in force into the slider and the fields.
void ShowLive(const session::Session& session, platform::WindowHandle mainWindow);

}  // namespace shell
