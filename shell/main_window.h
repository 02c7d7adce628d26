// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's procedure: every event of the program's one window turned
// into calls on the engines, and the shutdown when the window is destroyed.
#include "platform/window_system.h"

namespace shell {

// The state the main window keeps between its events.
class MainWindow {
public:
    bool Proc(platform::WindowHandle w, const platform::Event& e);

    // True while an event of the main window is handled inside another one (a
    // conversion's progress pump, a message box, a modal dialog): the outer
    // engine operation is unfinished, so nothing may start a recording or
    // playback and a close request waits until it has ended.
    bool EngineOperationRunning() const { return eventDepth > 1; }
    // Start-up marks the window as running once it is shown; only then does
    // its destruction run the shutdown sequence.
    void SetRunning(bool isRunning) { running = isRunning; }

private:
    class EventScope;

    void ScanCheck(platform::WindowHandle w);
    void ShutDown(platform::WindowHandle w);
    bool OnTimer(platform::WindowHandle w, int id);

    bool running = false;
    bool scanGuard = true;     // a scan check is not entered again from inside a scan
    int eventDepth = 0;        // main-window events now being handled, nested
    bool closePending = false; // a close asked for during an engine operation
};

// The program's one main window.
MainWindow& TheMainWindow();

// The procedure the window is made with: TheMainWindow().Proc.
bool MainWindowProc(platform::WindowHandle mainWindow, const platform::Event& event);
bool EngineOperationRunning();
void SetShellRunning(bool running);

}  // namespace shell
