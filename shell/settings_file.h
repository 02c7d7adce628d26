// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The six settings in "LENTARO.INI": read once at start-up into the engines'
// fields, written once at shutdown.
#include "platform/window_system.h"

namespace shell {

// Reads the six keys, sets the Wave Type check marks, rebuilds the recording format.
void LoadSettings(platform::WindowHandle mainWindow);
void SaveSettings();

}  // namespace shell
