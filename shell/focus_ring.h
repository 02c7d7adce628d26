// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keyboard navigation of the main window: Tab and Shift+Tab move through the
// controls from CD Play to the wave section end field, the CD pane's live
// speed and pitch between its cycle end field and wave Play, skipping disabled
// ones and wrapping at both ends; Enter commits a typed time. Every key still
// reaches its control.
#include "platform/window_system.h"
#include "resources/control_ids.h"
#include "session/session.h"

namespace shell {

void InstallFocusRing(session::Session& session, platform::WindowHandle mainWindow);
// The key filter shared by the controls of the ring; always passes the key on.
bool FocusRingProc(session::Session& session, platform::WindowHandle mainWindow, int controlId,
                   const platform::KeyEvent& key);
// Gives the focus to `id`, or, when it is disabled, to the next enabled control
// of the ring, so that the focus never rests on a disabled control.
void FocusControl(platform::WindowHandle mainWindow, int id);

}  // namespace shell
