// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The help file beside the program, and the Help menu's two commands.
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace shell {

// The folder of `programPath`, whatever its length, followed by "lentaro.hlp".
std::string HelpFilePath(std::string_view programPath);
// Computes the path once, from the running program's own file.
void ComputeHelpFilePath();
const std::string& HelpPath();

void OpenHelpIndex();         // Help > Index
void OpenHelpOnHelp();        // Help > Using Help
void CloseHelp();             // shutdown: the viewer no longer needs our file

}  // namespace shell
