/*
 * Forwards small user-interface requests to the installed window system, replacing null texts with
 * empty ones. The remembered main window is shared state: SetStatusText writes to it and does
 * nothing while it is null, whereas the boxes and SetPositionText use the window they are given.
 */
#include "shell/shell_services.h"

#include "resources/control_ids.h"

namespace {
platform::WindowHandle mainWindow = nullptr;
}  // namespace

void RememberMainWindow(platform::WindowHandle window) { mainWindow = window; }
platform::WindowHandle MainWindow() { return mainWindow; }

platform::MessageAnswer ShowMessageBox(platform::WindowHandle owner, const char* text) {
    return platform::Ui().MessageBox(owner, text ? text : "", "Lentaro", platform::MessageButtons::Ok,
                                     platform::MessageIcon::None);
}

// The box is modal, so the code is returned only once the user has answered.
int FailWith(platform::WindowHandle owner, const char* text, int code) {
    ShowMessageBox(owner, text);
    return code;
}

void SetStatusText(const char* text) {
    if (mainWindow) platform::Ui().SetText(mainWindow, ids::kStatusBar, text ? text : "");
}

void SetPositionText(platform::WindowHandle window, const char* text) {
    if (window) platform::Ui().SetText(window, ids::kPositionDisplay, text ? text : "");
}

bool IsSpaceDown() { return platform::Ui().IsSpaceDown(); }
bool IsLeftButtonDown() { return platform::Ui().IsLeftButtonDown(); }

// Measured as elapsed time, so a clock that wraps during the wait neither ends
// it early nor stretches it.
void BusyWait(uint32_t ms) {
    const uint32_t start = platform::Ui().NowMs();
    // The unsigned difference carries across the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (platform::Ui().NowMs() - start < ms) {
    }
}
