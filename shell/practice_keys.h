// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Practice menu: keys for hands on the instrument, each doing what its
// button does, wherever the focus is.
#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

// True when `id` is one of the menu's items (and was run).
bool RunPracticeCommand(session::Session& session, platform::WindowHandle mainWindow, int id);

}  // namespace shell
