// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the conversion job shows while it runs: a window (or a terminal bar, or a
// test's record) that it opens with a text, updates, asks whether the user
// cancelled, and closes. The job is handed one and knows nothing else of it.
namespace conversion {

class ProgressWindow {
public:
    // The text is the job's "%ld %% left!" line.
    virtual void OpenProgressWindow(const char* text) = 0;
    // Called on the thread that runs the job, which may not be the window's.
    virtual void SetProgressText(const char* text) = 0;
    // Read after every update; only the implementation sets it.
    virtual bool Cancelled() const = 0;
    virtual void CloseProgressWindow() = 0;

protected:
    ~ProgressWindow() = default;
};

}  // namespace conversion
