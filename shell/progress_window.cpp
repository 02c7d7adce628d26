// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/progress_window.h"

#include "resources/control_ids.h"

namespace shell {

void ShellProgressWindow::OpenProgressWindow(const char* text) {
    // Reports every event as not handled, so the window keeps its default
    // dialog handling; a close request or Escape arrives as Cancel and cancels too.
    window = platform::Ui().CreateFromTemplate("StatusDlg", nullptr, [this](platform::WindowHandle,
                                                                           const platform::Event& e) {
        if (e.type == platform::EventType::InitDialog) progressCancelled = false;
        if (e.type == platform::EventType::Command && e.id == ids::kProgressCancel) progressCancelled = true;
        return false;
    });
    if (window) platform::Ui().SetText(window, ids::kProgressText, text ? text : "");
}

void ShellProgressWindow::SetProgressText(const char* text) {
    if (window) platform::Ui().SetText(window, ids::kProgressText, text ? text : "");
    platform::Ui().PumpEvents();
}

void ShellProgressWindow::CloseProgressWindow() {
    if (window) platform::Ui().DestroyWindow(window);
    window = nullptr;
}

ShellProgressWindow& ConversionProgress() {
    static ShellProgressWindow progress;
    return progress;
}

}  // namespace shell
