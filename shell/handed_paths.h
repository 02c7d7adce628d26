// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paths that a second `lentaro PATH` hands over: each comes to the main window
// as a drop would, and the window comes to the front.
#include "platform/window_system.h"

namespace shell {

// Once the window is shown; a second start that finds no listener says the
// program is already running.
void ListenForHandedPaths(platform::WindowHandle mainWindow);
// Shutdown: no more paths are taken.
void StopListeningForHandedPaths();

}  // namespace shell
