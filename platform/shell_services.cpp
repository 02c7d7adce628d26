// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell_services.h"

#include "resources/control_ids.h"

namespace platform {

namespace {
WindowHandle mainWindow = nullptr;
}  // namespace

void RememberMainWindow(WindowHandle window) { mainWindow = window; }
WindowHandle MainWindow() { return mainWindow; }

MessageAnswer ShowMessageBox(WindowHandle owner, const char* text) {
    return Ui().MessageBox(owner, text ? text : "", "Lentaro", MessageButtons::Ok, MessageIcon::None);
}

int FailWith(WindowHandle owner, const char* text, int code) {
    ShowMessageBox(owner, text);
    return code;
}

void SetStatusText(const char* text) {
    if (mainWindow) Ui().SetText(mainWindow, ids::kStatusBar, text ? text : "");
}

void SetPositionText(WindowHandle window, const char* text) {
    if (window) Ui().SetText(window, ids::kPositionDisplay, text ? text : "");
}

bool IsSpaceDown() { return Ui().IsSpaceDown(); }
bool IsLeftButtonDown() { return Ui().IsLeftButtonDown(); }

// Measured as elapsed time, so a clock that wraps during the wait neither ends
// it early nor stretches it.
void BusyWait(uint32_t ms) {
    const uint32_t start = Ui().NowMs();
    while (Ui().NowMs() - start < ms) {
    }
}

}  // namespace platform
