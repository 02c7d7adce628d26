// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/progress_window.h"

#include <utility>

#include "resources/control_ids.h"

namespace shell {

void ShellProgressWindow::Open(const std::string& text, std::function<void()> cancel) {
    Close();
    cancelled = false;
    onCancel = std::move(cancel);
    // Reports every event as not handled, so the window keeps its default
    // dialog handling; a close request or Escape arrives as Cancel and cancels too.
    window = platform::Ui().CreateFromTemplate("StatusDlg", nullptr, [this](platform::WindowHandle,
                                                                           const platform::Event& e) {
        if (e.type == platform::EventType::Command && e.id == ids::kProgressCancel) Cancel();
        return false;
    });
    if (window) platform::Ui().SetText(window, ids::kProgressText, text);
}

void ShellProgressWindow::SetText(const std::string& text) {
    if (window) platform::Ui().SetText(window, ids::kProgressText, text);
}

void ShellProgressWindow::Cancel() {
    cancelled = true;
    if (onCancel) onCancel();
}

void ShellProgressWindow::Close() {
    if (window) platform::Ui().DestroyWindow(window);
    window = nullptr;
    onCancel = nullptr;
}

ShellProgressWindow& ConversionProgress() {
    static ShellProgressWindow progress;
    return progress;
}

}  // namespace shell
