// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave pane's buttons and the menu items that follow the wave engine's
// state and the conversion: what may not be done now is greyed.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

// After every change of the wave engine's state, and when a conversion
// starts or ends.
void UpdateWaveControls(const session::Session& session, platform::WindowHandle mainWindow);

}  // namespace shell
