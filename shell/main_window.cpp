// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_window.h"

#include <utility>

#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/climb_status.h"
#include "shell/commands.h"
#include "shell/focus_ring.h"
#include "shell/handed_paths.h"
#include "shell/help.h"
#include "shell/lamp.h"
#include "shell/live_controls.h"
#include "shell/open_source.h"
#include "shell/progress_window.h"
#include "shell/save_names.h"
#include "shell/settings_file.h"
#include "shell/wave_controls.h"
#include "wave/section_fields.h"

namespace shell {

using platform::Event;
using platform::EventType;
using platform::Ui;
using platform::WindowHandle;
using SK = session::SessionEvent::Kind;

// Counts how deep main-window events are nested; when the outermost one ends
// with a close waiting (and no conversion runs), the close is asked for again
// as an ordinary event.
class MainWindow::EventScope {
public:
    // Counted up before Dispatch sees the event: an outermost event runs at depth 1, and one
    // arriving while a box is up inside it at 2, which is what Nested() tests.
    EventScope(MainWindow& owner, WindowHandle w) : owner_(owner), window_(w) { ++owner_.eventDepth; }
    ~EventScope() {
        // Depth still 1 means the outermost event is ending. Paths held back by nested events are
        // posted as new FilesDropped events, in the order they came; after a shutdown running is
        // false and none are posted.
        if (owner_.eventDepth == 1 && owner_.running) {
            for (std::string& path : std::exchange(owner_.pendingDrops, {})) {
                Event drop{EventType::FilesDropped};
                drop.text = std::move(path);
                Ui().PostEvent(window_, drop);
            }
        }
        // While a conversion runs the close stays pending; the first outermost event to end after
        // the job has stopped posts it. session_ is null here once ShutDown has run.
        if (--owner_.eventDepth == 0 && owner_.closePending &&
            !(owner_.session_ && owner_.session_->Converting())) {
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

session::Session& MainWindow::MakeSession(WindowHandle w) {
    // The session's reports come to Show together with this window. Show works through session_,
    // which is set only after the constructor has returned.
    session_ = std::make_unique<session::Session>(w, [this, w](const session::SessionEvent& e) { Show(w, e); });
    return *session_;
}

void MainWindow::DestroySession() { session_.reset(); }

// What the session reports, as the user sees it.
void MainWindow::Show(WindowHandle w, const session::SessionEvent& e) {
    session::Session& s = *session_;
    switch (e.kind) {
        case SK::WaveStateChanged:
            // Asked before StateChanged below passes on the new state, so the answer is for the
            // state being left.
            if (wavePosition_.Recording()) waveWaveform_.FilesChanged();
            if (s.Wave().State() != wave::WaveState::Playing) EndClimbStatus();
            InvalidateLamp(w);
            UpdateWaveControls(s, w);
            wavePosition_.StateChanged(s.Wave(), Ui().ReadClockMs());
            wavePosition_.Show(s.Wave(), w, Ui().ReadClockMs());
            break;
        case SK::Failed: platform::ShowMessageBox(e.owned ? w : nullptr, e.text.c_str()); break;
        case SK::Status: platform::SetStatusText(e.text.c_str()); break;
        case SK::ConversionShown: ConversionProgress().Open(e.text, [this] { session_->CancelConversion(); }); break;
        case SK::ConversionProgress: ConversionProgress().SetText(e.text); break;
        case SK::ConversionEnded:
            waveWaveform_.FilesChanged();
            ConversionProgress().Close();
            UpdateWaveControls(s, w);
            wave::ResetWaveSection(s.WaveEngine(), w);
            wavePosition_.Show(s.Wave(), w, Ui().ReadClockMs());
            break;
        case SK::PassHeard:
            ShowClimbStatus(e.heard);
            wavePosition_.PassHeard(Ui().ReadClockMs());
            break;
        case SK::StepPassedBy: ShowStepPassedBy(e.text); break;
        case SK::StepTaken:
            platform::SetStatusText(e.text.c_str());
            wave::ShowWaveSection(s.Wave(), w);
            break;
        case SK::CdPositionShown: cdWaveform_.PositionShown(s, w, e.tmsf); break;
        // While the wave plays, a seek reaches the position display here: the WaveformEdit case in
        // Dispatch leaves it alone until the session reports the seek as heard.
        case SK::WaveSeekHeard:
            wavePosition_.Sought(e.byte, Ui().ReadClockMs());
            wavePosition_.Show(s.Wave(), w, Ui().ReadClockMs());
            break;
    }
}

void MainWindow::ScanCheck(WindowHandle w) {
    // True means a check may start. It is cleared during the scan calls, so a scan timer event
    // handled inside one of them returns here and starts no second scan.
    if (!scanGuard) return;
    scanGuard = false;
    if (Ui().IsPushed(w, ids::kCdForw)) session_->Cd()->ScanForward();
    if (Ui().IsPushed(w, ids::kCdRew)) session_->Cd()->ScanBackward();
    scanGuard = true;
}

void MainWindow::ShutDown(WindowHandle w) {
    // Cleared first, so an event that arrives during the steps below finds nothing to act on:
    // Dispatch ignores it, SyncStrips returns at once, and a second Destroy starts no second
    // shutdown.
    running = false;
    closePending = false;
    pendingDrops.clear();
    StopListeningForHandedPaths();
    CloseHelp();
    ConversionProgress().Close();
    cdWaveform_.Stop();
    waveWaveform_.Stop();
    // Each is tried whatever the others did; a refused file was reported at start.
    bool saved = SaveSettings(*session_);
    // The call stands before `&& saved` so that it runs even when the settings could not be saved.
    saved = SaveOpenedSources(*session_) && saved;
    saved = StoreSaveFolder() && saved;
    if (!saved && !SettingsRefused()) ReportUnsavedSettings();
    // Ended only after the saves above, which read the live speed, the pitch and the cycle from
    // the session.
    session_->ShutDown();
    DeleteLampBitmaps();
    DestroySession();
    Ui().KillTimer(w, ids::kCdTimer);
    Ui().KillTimer(w, ids::kScanTimer);
    Ui().KillTimer(w, ids::kPositionTimer);
    Ui().KillTimer(w, ids::kLiveSliderTimer);
    platform::RememberMainWindow(nullptr);
    Ui().PostQuit(0);
}

bool MainWindow::OnTimer(WindowHandle w, int id) {
    switch (id) {
        case ids::kCdTimer:
            session_->Cd()->Tick();
            // The tick may have brought another track, so the title follows it. The window text is
            // set only when it differs from the last one shown, so a call on every tick costs
            // little.
            ShowSourceTitle(*session_, w);
            return true;
        case ids::kScanTimer: ScanCheck(w); return true;
        case ids::kLiveSliderTimer: OnLiveSliderTimer(*session_, w); return true;
        case ids::kPositionTimer:
            session_->Cd()->ShowPlayingPosition();
            wavePosition_.Show(session_->Wave(), w, Ui().ReadClockMs());
            return true;
        default: return false;
    }
}

bool MainWindow::Proc(WindowHandle w, const Event& e) {
    // Lives until Proc returns, so the strips are synced before a waiting drop or close is posted.
    EventScope scope(*this, w);
    const bool handled = Dispatch(w, e);
    // Whatever the event changed, the strip shows it.
    if (e.type != EventType::Paint) SyncStrips(w);
    return handled;
}

void MainWindow::SyncStrips(WindowHandle w) {
    // Proc comes here after a Destroy event too, when ShutDown has already dropped the session.
    if (!running || !session_) return;
    cdWaveform_.Sync(*session_, w);
    waveWaveform_.Sync(*session_, w, wavePosition_.HeardByteNow(session_->Wave(), Ui().ReadClockMs()));
}

// The first switch takes what must work without a running session. The second is reached only
// while running is true and uses session_ unchecked, so start-up must make the session before it
// marks the window as running.
bool MainWindow::Dispatch(WindowHandle w, const Event& e) {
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
            if (session_->Converting()) {
                // The files stay in use until the job has ended: cancel it,
                // and close once it has.
                ConversionProgress().Cancel();
                // The job may still be running when this returns. The request counts as handled,
                // and EventScope posts it again once Converting() is false.
                session_->CancelConversion();
                closePending = true;
                return true;
            }
            // For example, a command shows a message box at depth 1 and the close arrives at depth
            // 2: it is noted here and posted again when the command has returned and the depth is
            // 0.
            if (Nested()) {
                // Never release the session under an unfinished event.
                closePending = true;
                return true;
            }
            // Unhandled, the close may go ahead; saving and ending the session wait for the
            // Destroy event.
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
        case EventType::Paint: DrawLamp(session_->Wave().State(), w, e.paint); return true;
        case EventType::Command: return RunCommand(*session_, w, e.id, e.code);
        case EventType::Timer: return OnTimer(w, e.id);
        case EventType::WaveOutClose:
        case EventType::WaveOutDone:
        case EventType::WaveInData: session_->OnDeviceEvent(e); return true;
        case EventType::ConversionNotice: session_->OnConversionNotice(e); return true;
        case EventType::WaveformEdit:
            if (e.id == ids::kCdWaveform) cdWaveform_.OnEdit(*session_, w, e);
            if (e.id == ids::kWaveWaveform) {
                // Stopped, the display shows the place at once; playing, once it is heard.
                const std::optional<uint32_t> sought = waveWaveform_.OnEdit(*session_, w, e);
                if (sought && session_->Wave().State() != wave::WaveState::Playing) {
                    wavePosition_.Sought(*sought, Ui().ReadClockMs());
                    wavePosition_.Show(session_->Wave(), w, Ui().ReadClockMs());
                }
            }
            return true;
        // A path posted again by EventScope comes back through this case and is opened once it
        // arrives at depth 1.
        case EventType::FilesDropped:
            // A path handed over while a box is up opens once the box's event has ended.
            if (Nested()) pendingDrops.push_back(e.text);
            else OpenDroppedPath(*session_, w, e.text);
            return true;
        default: return false;
    }
}

// Made at the first call; the free functions below and start-up so share one session, one event
// depth and one set of flags.
MainWindow& TheMainWindow() {
    static MainWindow window;
    return window;
}

bool MainWindowProc(WindowHandle w, const Event& e) { return TheMainWindow().Proc(w, e); }
void SetShellRunning(bool isRunning) { TheMainWindow().SetRunning(isRunning); }

}  // namespace shell
