// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion's progress window "StatusDlg": a text and a Cancel button.
// Its text update is also the one place where a running conversion lets other
// events run.
#include "conversion/progress_window.h"
#include "platform/window_system.h"

namespace shell {

class ShellProgressWindow final : public conversion::ProgressWindow {
public:
    // Without a window (it could not be made) the conversion goes on regardless.
    void OpenProgressWindow(const char* text) override;
    // Sets the text, then dispatches every pending event without waiting.
    void SetProgressText(const char* text) override;
    bool Cancelled() const override { return progressCancelled; }
    void CloseProgressWindow() override;

    // A close of the main window during a conversion cancels it too.
    void Cancel() { progressCancelled = true; }
    platform::WindowHandle Window() const { return window; }

private:
    // Cleared when the window opens; set by its Cancel button. A window that
    // cannot be made leaves it as it was.
    bool progressCancelled = false;
    platform::WindowHandle window = nullptr;
};

// The program's one progress window, handed to the wave engine at start-up.
ShellProgressWindow& ConversionProgress();

}  // namespace shell
