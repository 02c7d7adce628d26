// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/help.h"

#include "platform/process.h"

namespace shell {

namespace {
constexpr char kHelpFileName[] = "lentaro.hlp";
std::string helpPath;
}  // namespace

// The program's folder, of whatever length, with the help file: a path cut
// to a fixed buffer would name a file in some other folder.
std::string HelpFilePath(std::string_view programPath) {
    const size_t slash = programPath.rfind('/');
    if (slash == std::string_view::npos) return kHelpFileName;  // no folder: where we stand
    return std::string(programPath.substr(0, slash + 1)) + kHelpFileName;
}

void ComputeHelpFilePath() { helpPath = HelpFilePath(platform::process::OwnPath()); }
const std::string& HelpPath() { return helpPath; }

void OpenHelpIndex() { platform::Ui().HelpOpenContents(helpPath); }
void OpenHelpOnHelp() { platform::Ui().HelpOpenViewerHelp(); }
void CloseHelp() { platform::Ui().HelpQuit(helpPath); }

}  // namespace shell
