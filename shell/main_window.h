// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's procedure: every event of the program's one window turned
// into calls on the practice session, what the session reports turned into
// boxes, texts and control states, and the shutdown when the window is
// destroyed. The window owns the session from start-up to shutdown.
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"
#include "session/session.h"
#include "shell/wave_position.h"
#include "shell/waveform_strips.h"

namespace shell {

class MainWindow {
public:
    MainWindow() = default;
    // A session that shutdown has not ended (a process that leaves without
    // closing its window) is left to the end of the process: ending it then
    // would stop a CD through a window system that may already be gone.
    ~MainWindow() { static_cast<void>(session_.release()); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool Proc(platform::WindowHandle w, const platform::Event& e);
    // True while an event of the main window is handled inside another one (a
    // message box, a modal dialog): the outer operation is unfinished, so a
    // close request waits until it has ended.
    bool Nested() const { return eventDepth > 1; }
    // Start-up marks the window as running once it is shown; only then does
    // its destruction run the shutdown sequence.
    void SetRunning(bool isRunning) { running = isRunning; }

    // The session, made by start-up; null before it and after shutdown.
    session::Session* Session() { return session_.get(); }
    CdWaveform& CdStrip() { return cdWaveform_; }
    // The waveform strips brought in step with the engines (after every event, and
    // after a typed time is taken).
    void SyncStrips(platform::WindowHandle w);
    WaveWaveform& WaveStrip() { return waveWaveform_; }
    session::Session& MakeSession(platform::WindowHandle w);
    void DestroySession();

private:
    class EventScope;
    void ScanCheck(platform::WindowHandle w);
    void ShutDown(platform::WindowHandle w);
    bool OnTimer(platform::WindowHandle w, int id);
    bool Dispatch(platform::WindowHandle w, const platform::Event& e);
    void Show(platform::WindowHandle w, const session::SessionEvent& e);

    std::unique_ptr<session::Session> session_;
    WavePosition wavePosition_;
    CdWaveform cdWaveform_;
    WaveWaveform waveWaveform_;
    bool running = false;
    bool scanGuard = true;     // a scan check is not entered again from inside a scan
    int eventDepth = 0;        // main-window events now being handled, nested
    bool closePending = false; // a close asked for inside another event, or during a conversion
    std::vector<std::string> pendingDrops;  // paths that came inside another event
};

// The program's one main window.
MainWindow& TheMainWindow();
// The procedure the window is made with: TheMainWindow().Proc.
bool MainWindowProc(platform::WindowHandle mainWindow, const platform::Event& event);
void SetShellRunning(bool running);

}  // namespace shell
