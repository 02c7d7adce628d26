// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_window.h"

#include "cd/cd_player.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/commands.h"
#include "shell/engines.h"
#include "shell/focus_ring.h"
#include "shell/help.h"
#include "shell/lamp.h"
#include "shell/open_source.h"
#include "shell/progress_window.h"
#include "shell/save_names.h"
#include "shell/settings_file.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace shell {

using platform::Event;
using platform::EventType;
using platform::Ui;
using platform::WindowHandle;

// Counts how deep main-window events are nested; when the outermost one ends
// with a close waiting, the close is asked for again as an ordinary event.
class MainWindow::EventScope {
public:
    // Proc builds one of these before anything else, so a depth of 1 is a plain event and 2 or
    // more means one is being handled inside another, which is what EngineOperationRunning tests.
    EventScope(MainWindow& owner, WindowHandle w) : owner_(owner), window_(w) { ++owner_.eventDepth; }
    ~EventScope() {
        // The count drops before the test: a nested event still leaves at least 1 and the waiting
        // close stays put. The flag is cleared before posting, so one wait gives one request.
        if (--owner_.eventDepth == 0 && owner_.closePending) {
            owner_.closePending = false;
            Ui().PostEvent(window_, Event{EventType::CloseRequest});
        }
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    MainWindow& owner_;
    WindowHandle window_;
};

namespace {

// The returned buffer is written before the state is looked at, so what it holds is handed over
// even when recording has already been stopped.
void InputBufferFull(WindowHandle w, const Event& e) {
    wave::WavePlayer& wave = *wavePlayer;
    const uint32_t bytes = e.header ? e.header->bytesRecorded : 0;
    // A failed write or a full recording stops here, and the state is read again below: only if it
    // is still Recording does the buffer queue go on, otherwise this same event finishes the
    // recording.
    if (wave.WriteRecordedData(bytes, e.header) != wave::kWaveDone || wave.RecordingLimitReached())
        wave.StopRecording(w);
    if (wave.state == wave::WaveState::Recording)
        wave.QueueRecordBuffer(w);
    else
        wave.FinishRecording(w);
}

// feedState, not state, decides: while it is not Idle another buffer is sent, and once it is Idle
// the next buffer to come back ends the playback.
void OutputBufferDone(WindowHandle w) {
    wave::WavePlayer& wave = *wavePlayer;
    if (wave.feedState != wave::WaveState::Idle)
        wave.SendPlayBuffer(w);
    else
        wave.StopPlaying(w);
}

}  // namespace

void MainWindow::ScanCheck(WindowHandle w) {
    // The guard is down for the length of both scan calls, so a scan timer event that arrives
    // inside one of them returns here at once.
    if (!scanGuard) return;
    scanGuard = false;
    if (Ui().IsPushed(w, ids::kCdForw)) cdPlayer->ScanForward();
    if (Ui().IsPushed(w, ids::kCdRew)) cdPlayer->ScanBackward();
    scanGuard = true;
}

// Clearing running first makes Proc drop engine events that arrive during the steps below, and
// keeps a second Destroy from repeating them.
void MainWindow::ShutDown(WindowHandle w) {
    running = false;
    closePending = false;
    CloseHelp();
    SaveSettings();
    // Needs cdPlayer, whose cycle fields give the passage to save, so it has to come before
    // DestroyEngines.
    SaveOpenedSources();
    StoreSaveFolder();
    // A recording or playback is stopped while its engine and buffers still exist; the releases
    // that follow depend on that order.
    if (wavePlayer->state == wave::WaveState::Recording)
        wavePlayer->StopRecording(w);
    else if (wavePlayer->state == wave::WaveState::Playing)
        wavePlayer->StopPlaying(w);
    wavePlayer->ReleaseResources();
    wavePlayer->FreeExtraBuffer();
    DeleteLampBitmaps();
    DestroyEngines();
    Ui().KillTimer(w, ids::kCdTimer);
    Ui().KillTimer(w, ids::kScanTimer);
    platform::RememberMainWindow(nullptr);
    Ui().PostQuit(0);
}

bool MainWindow::OnTimer(WindowHandle w, int id) {
    switch (id) {
        case ids::kCdTimer:
            cdPlayer->Tick();
            // The current track can change with a tick, so the title is checked after each one;
            // unchanged text costs no window call.
            ShowSourceTitle(w);
            return true;
        case ids::kScanTimer: ScanCheck(w); return true;
        case ids::kLadderTimer: wavePlayer->PrepareNextStep(w); return true;
        default: return false;
    }
}

bool MainWindow::Proc(WindowHandle w, const Event& e) {
    EventScope scope(*this, w);
    // These events are answered whether or not the window is running; the second switch needs the
    // engines and is reached only while it is.
    switch (e.type) {
        case EventType::Create:
            platform::RememberMainWindow(w);
            Ui().SetText(w, ids::kStatusBar, "Not Ready");
            return true;
        case EventType::Destroy:
            if (running) ShutDown(w);
            return true;
        case EventType::CloseRequest:
            // Start-up still owns the hidden window (a signal during one of
            // its boxes): it closes the window itself once it is running.
            if (!running) return true;
            if (EngineOperationRunning()) {
                // Never release the engines under a running operation: cancel a
                // conversion, and close once the outermost event has ended.
                ConversionProgress().Cancel();
                wavePlayer->StopPreparingSteps();
                closePending = true;
                return true;
            }
            // Reported as not handled. The shutdown itself hangs on Destroy, not on this request.
            return false;
        default:
            break;
    }
    // Engine events before start-up has finished, or after shutdown, find
    // nothing to act on.
    if (!running) return false;
    switch (e.type) {
        case EventType::Size: Ui().Invalidate(w, nullptr, true); return true;
        case EventType::FocusGained: FocusControl(w, ids::kCdPlay); return true;
        case EventType::Paint:
            // DrawLamp draws at wave.lampRect, so the place is worked out anew before each
            // drawing.
            PlaceLamp(*wavePlayer, w);
            DrawLamp(*wavePlayer, e.paint);
            return true;
        case EventType::Command: return RunCommand(w, e.id, e.code);
        case EventType::Timer: return OnTimer(w, e.id);
        case EventType::WaveOutClose: wavePlayer->DeviceClosed(); return true;
        case EventType::WaveOutDone: OutputBufferDone(w); return true;
        case EventType::WaveInData: InputBufferFull(w, e); return true;
        case EventType::FilesDropped: OpenDroppedPath(w, e.text); return true;
        default: return false;
    }
}

MainWindow& TheMainWindow() {
    static MainWindow window;
    return window;
}

bool MainWindowProc(WindowHandle w, const Event& e) { return TheMainWindow().Proc(w, e); }
bool EngineOperationRunning() { return TheMainWindow().EngineOperationRunning(); }
void SetShellRunning(bool isRunning) { TheMainWindow().SetRunning(isRunning); }

}  // namespace shell
