// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion's progress window "StatusDlg": a text and a Cancel button,
// shown while a conversion the user waits for runs on its own thread.
#include <functional>
#include <string>

#include "platform/window_system.h"

namespace shell {

class ShellProgressWindow {
public:
    // Without a window (it could not be made) the conversion goes on regardless.
    // `cancel` runs for the Cancel button, Escape and the close box.
    void Open(const std::string& text, std::function<void()> cancel);
    void SetText(const std::string& text);
    void Close();
    // The Cancel button's work, also for a close of the main window.
    void Cancel();
    // Cancel was asked for since the window last opened.
    bool Cancelled() const { return cancelled; }
    platform::WindowHandle Window() const { return window; }

private:
    bool cancelled = false;
    platform::WindowHandle window = nullptr;
    std::function<void()> onCancel;
};

// The program's one progress window.
ShellProgressWindow& ConversionProgress();

}  // namespace shell
