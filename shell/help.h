#pragma once
// The help file beside the program, and the Help menu's two commands.
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace shell {

// The folder of `programPath` followed by "lentaro.hlp", or by "?" (which names
// no file, so the viewer reports it missing) when the folder, separator
// included, is longer than 115 characters. Paths are read as into a buffer of
// 128 characters.
std::string HelpFilePath(std::string_view programPath);
// Computes the path once, from the running program's own file.
void ComputeHelpFilePath();
const std::string& HelpPath();

void OpenHelpIndex();         // Help > Index
void OpenHelpOnHelp();        // Help > Using Help
void CloseHelp();             // shutdown: the viewer no longer needs our file

}  // namespace shell
