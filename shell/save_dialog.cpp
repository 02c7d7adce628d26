// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/save_dialog.h"

#include "platform/files.h"
#include "platform/shell_services.h"
#include "shell/save_names.h"
#include "wave/wave_results.h"

namespace shell {

namespace {

// The name the Save dialog shows first: the one proposed for the recording,
// then, after a save, the name last chosen.
std::string saveName = "Untitled.wav";
// Kept apart from saveName, which also changes when a name is merely proposed or picked in the
// dialog.
bool savedOnce = false;

// Asks until there is a usable name or the user gives up. True means that saveName may be written,
// replacing a file of that name if there is one.
bool AskSaveFileName(platform::WindowHandle mainWindow) {
    for (;;) {
        platform::SaveDialogRequest request;
        request.filters = {{"Wave Files (*.wav)", "*.wav"}, {"All Files (*.*)", "*.*"}};
        request.filterIndex = 1;
        request.defaultExtension = "WAV";
        request.fileName = saveName;
        if (!platform::Ui().SaveFileDialog(mainWindow, request)) return false;
        // Stored before the checks, so that after a No the dialog comes up again with the name
        // just chosen.
        saveName = request.fileName;
        if (saveName.empty()) continue;

        if (platform::files::Exists(saveName)) {
            const std::string question = "File " + saveName + " exists, overwite?";
            const platform::MessageAnswer answer =
                platform::Ui().MessageBox(mainWindow, question, "Save wave file",
                                          platform::MessageButtons::YesNoCancel, platform::MessageIcon::None);
            if (answer == platform::MessageAnswer::No) continue;
            // No has already gone back to the dialog, so anything but Yes here abandons the save.
            return answer == platform::MessageAnswer::Yes;
        }
        return true;
    }
}

}  // namespace

void SaveWithDialog(session::Session& session, platform::WindowHandle mainWindow, wave::SavedFile which) {
    const wave::WavePlayer& wave = session.Wave();
    // A device may still own the buffer the copy borrows.
    if (wave.DeviceOpen()) return;
    if (session.Converting()) {
        platform::SetStatusText(session::kBusyConverting);
        return;
    }
    if (wave.File(static_cast<int>(which)).length == 0) {
        platform::ShowMessageBox(mainWindow, "No recorded wave data to save!");
        return;
    }
    // ProposedSavePath takes its folder from LastSavedPath, which reads saveName, so the old name
    // must stay in place until the call returns. The refusals above come first and leave it
    // untouched.
    saveName = ProposedSavePath(session, which);
    if (!AskSaveFileName(mainWindow)) return;
    const int result = session.Save(which, saveName, [](bool busy) { platform::Ui().SetWaitCursor(busy); });
    // Any other result leaves the flag as it was, so a first export that fails does not count as a
    // save.
    if (result == wave::kWaveDone) savedOnce = true;
}

std::string LastSavedPath() { return savedOnce ? saveName : std::string(); }

void ForgetSaves() {
    saveName = "Untitled.wav";
    savedOnce = false;
}

}  // namespace shell
