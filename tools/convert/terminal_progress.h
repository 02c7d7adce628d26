// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress window of the conversion tools: a one-line bar on standard
// error when it is a terminal, silence otherwise. Ctrl+C acts as Cancel.
#include "conversion/progress_window.h"

class TerminalProgress final : public conversion::ProgressWindow {
public:
    // Off: no bar even on a terminal (benchmarks).
    explicit TerminalProgress(bool enabled = true) : enabled_(enabled) {}

    void OpenProgressWindow(const char* text) override;
    // Also turns an interrupt that arrived since into Cancel.
    void SetProgressText(const char* text) override;
    bool Cancelled() const override { return progressCancelled; }
    void CloseProgressWindow() override;

private:
    void Draw(const char* text);

    bool enabled_;
    bool drawing_ = false;
    bool progressCancelled = false;
};

// Routes SIGINT, SIGTERM and SIGHUP to Cancel at the next progress update.
void InstallInterruptAsCancel();
bool WasInterrupted();
// While set, an interrupt also ends a read blocked on `fd` (a pipe whose
// writer stalls, in a library that reads again after a signal): from then on
// the descriptor reads as the end of the input. -1 for none.
void SetInterruptibleInput(int fd);
