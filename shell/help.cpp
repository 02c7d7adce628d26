#include "shell/help.h"

#include "platform/process.h"

namespace shell {

namespace {
constexpr size_t kPathBuffer = 128;
constexpr char kHelpFileName[] = "lentaro.hlp";
std::string helpPath;
}  // namespace

std::string HelpFilePath(std::string_view programPath) {
    // The program's path as it would land in a 128-character buffer.
    std::string path(programPath.substr(0, kPathBuffer - 1));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return kHelpFileName;  // no folder: where we stand
    path.resize(slash + 1);
    path += slash + 13 < kPathBuffer ? kHelpFileName : "?";
    return path;
}

void ComputeHelpFilePath() { helpPath = HelpFilePath(platform::process::OwnPath()); }
const std::string& HelpPath() { return helpPath; }

void OpenHelpIndex() { platform::Ui().HelpOpenContents(helpPath); }
void OpenHelpOnHelp() { platform::Ui().HelpOpenViewerHelp(); }
void CloseHelp() { platform::Ui().HelpQuit(helpPath); }

}  // namespace shell
