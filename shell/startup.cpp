// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/startup.h"

#include "platform/path_handoff.h"
#include "platform/process.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/close_signals.h"
#include "shell/focus_ring.h"
#include "shell/handed_paths.h"
#include "shell/live_controls.h"
#include "shell/help.h"
#include "shell/lamp.h"
#include "shell/open_source.h"
#include "shell/save_names.h"
#include "shell/main_window.h"
#include "shell/settings_file.h"
#include "shell/wave_controls.h"
#include "platform/time_field_text.h"
#include "shell/save_dialog.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;

// A failed wave start-up: its own message has been shown; release what it
// obtained and take the hidden window down with it.
void AbandonStart(WindowHandle w) {
    TheMainWindow().Session()->ShutDown();
    TheMainWindow().DestroySession();
    Ui().DestroyWindow(w);
    platform::RememberMainWindow(nullptr);
}

}  // namespace

bool StartLentaro(int& exitCode, const std::string& argument) {
    exitCode = kExitClosed;
    // From here on a signal also ends the boxes start-up may show.
    WatchCloseSignals();
    if (platform::process::EarlierInstanceRunning()) {
        // The running one opens the path and comes to the front.
        if (!argument.empty() && platform::handoff::HandPath(argument)) return false;
        Ui().MessageBox(nullptr, "Lentaro is already running!", "Lentaro", platform::MessageButtons::Ok,
                        platform::MessageIcon::Warning);
        exitCode = kExitAlreadyRunning;
        return false;
    }
    // The window class of a template-built window is the backend's business:
    // the template "Lentaro" names everything the class would.
    WindowHandle w = Ui().CreateFromTemplate("Lentaro", nullptr, MainWindowProc);

    session::Session& session = TheMainWindow().MakeSession(w);
    for (int field : {ids::kSectionStartField, ids::kSectionEndField})
        Ui().SetEditLimit(w, field, platform::kTimeFieldChars);
    if (!session.StartWave()) {
        AbandonStart(w);
        exitCode = kExitStartFailed;
        return false;
    }
    LoadLampBitmaps();
    InstallFocusRing(session, w);
    // The source by precedence is in the drive before the transport reads it.
    ChooseStartSource(argument);
    UpdateWaveControls(session, w);
    session.StartCd();
    LoadSettings(session, w);
    InstallLiveControls(session, w);
    LoadSaveFolder();
    ForgetSaves();
    FinishStartSource(session, w);
    ComputeHelpFilePath();
    Ui().SetTimer(w, ids::kCdTimer, 1000);
    Ui().SetTimer(w, ids::kScanTimer, 1000);
    Ui().SetTimer(w, ids::kPositionTimer, 100);
    SetShellRunning(true);
    // A signal during start-up closes the window as soon as its loop runs.
    if (CloseSignalled()) Ui().PostEvent(w, platform::Event{platform::EventType::CloseRequest});
    Ui().ShowWindow(w);
    ReportStartSourceFailure(w);
    ReportRefusedSettings(w);
    ListenForHandedPaths(w);
    return true;
}

int RunLentaroLoop() { return Ui().RunEventLoop(); }

int RunLentaro(const std::string& argument) {
    int exitCode = 0;
    if (!StartLentaro(exitCode, argument)) return exitCode;
    return RunLentaroLoop();
}

}  // namespace shell
