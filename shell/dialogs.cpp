// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dialogs.h"

#include <cstdint>
#include <iterator>

#include "platform/shell_services.h"
#include "resources/control_ids.h"

namespace shell {

// Shows the two settings dialogs modally and the About text in a message box. On InitDialog a
// dialog procedure copies the stored settings into the controls; its other events go to
// OkOrCancel, which on OK runs a lambda that reads the controls back. The CD choice goes straight
// to the CDPlayer, while the wave choices are gathered in one struct and handed to the session in
// a single call. Lists work by position, so the order of a text table is part of the meaning of
// the stored index.
const char kAboutText[] =
    "Lentaro 1.01\n"
    "Made by the Lentaro developers\n"
    "for musicians who learn music by ear.\n"
    "Free software under the GNU GPL, version 3 or later.";

namespace {

using platform::Event;
using platform::EventType;
using platform::Ui;
using platform::WindowHandle;

bool IsClick(const Event& e, int id) { return e.type == EventType::Command && e.id == id && e.code == 0; }

// OK ends the dialog after `take` has stored its values; Cancel (and the close
// box, which arrives as Cancel) ends it with nothing changed.
template <typename Take>
bool OkOrCancel(WindowHandle dialog, const Event& e, Take take) {
    if (IsClick(e, ids::kDialogOk)) {
        // The values are read from the dialog's controls, so this has to come before EndDialog.
        take();
        Ui().EndDialog(dialog, ids::kDialogOk);
        return true;
    }
    if (IsClick(e, ids::kDialogCancel)) {
        Ui().EndDialog(dialog, ids::kDialogCancel);
        return true;
    }
    return false;
}

// CD Settings: "Pause Button" or "Stop Button" after CD Play.
bool CdSettingsProc(cd::CDPlayer& cd, WindowHandle dialog, const Event& e) {
    if (e.type == EventType::InitDialog) {
        // The Pause radio + Focus On Stop; any other stored value selects neither.
        Ui().SetCheck(dialog, ids::kFocusToPauseRadio, cd.FocusOnStop() == 0);
        Ui().SetCheck(dialog, ids::kFocusToStopRadio, cd.FocusOnStop() == 1);
        Ui().SetFocus(dialog, ids::kDialogOk);
        return true;
    }
    // Only the Pause radio is read. When the stored value was neither 0 nor 1 and the user picks
    // nothing, OK therefore stores 1.
    return OkOrCancel(dialog, e, [&] { cd.SetFocusOnStop(Ui().GetCheck(dialog, ids::kFocusToPauseRadio) ? 0 : 1); });
}

// The row number is what rateIndex and bitsIndex store: rateIndex 2 shows "22050". Reordering a
// table would change what a stored setting shows.
constexpr const char* kRates[] = {"8000", "11025", "22050", "44100"};
constexpr const char* kWidths[] = {"8", "16"};
constexpr const char* kPassCounts[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                       "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
// Row n stands for n + 1 passes, so the table must reach exactly the highest permitted count.
static_assert(std::size(kPassCounts) == wave::kMostPasses);

// N is deduced from the array, so the range test below follows the table's length. An index
// outside it, such as 2 for kWidths, leaves the list without a selection.
template <size_t N>
void FillList(WindowHandle dialog, int id, const char* const (&entries)[N], int selected) {
    Ui().ListClear(dialog, id);
    for (const char* entry : entries) Ui().ListAppend(dialog, id, entry);
    Ui().ListSelect(dialog, id, selected >= 0 && selected < static_cast<int>(N) ? selected : -1);
}

// A list that shows no selection keeps the value it was opened with.
void TakeSelection(WindowHandle dialog, int id, int16_t& field) {
    const int index = Ui().ListSelectedIndex(dialog, id);
    if (index >= 0 && index < Ui().ListCount(dialog, id)) field = static_cast<int16_t>(index);
}

// With a recording made, a new rate or width is for the next recording.
void ShowFormatNote(WindowHandle dialog, const wave::WavePlayer& w) {
    Ui().SetText(dialog, ids::kWaveSettingsNote,
                 w.RecordingAvailable() ? "A new format applies to the next recording." : "");
}

bool WaveSettingsProc(session::Session& session, WindowHandle dialog, const Event& e) {
    const wave::WavePlayer& w = session.Wave();
    const wave::WaveSettings& now = session.WaveSettings();
    if (e.type == EventType::InitDialog) {
        FillList(dialog, ids::kSampleFrequencyList, kRates, now.rateIndex);
        FillList(dialog, ids::kBitsPerSampleList, kWidths, now.bitsIndex);
        FillList(dialog, ids::kTimeStretchList, conversion::kStretchStepNames, conversion::StepIndex(now.step));
        const auto& sizes = w.FftSizes();
        // FillList takes an array of plain text pointers, so the four labels are picked out of the
        // size table first.
        const char* fftTexts[4] = {sizes[0].label, sizes[1].label, sizes[2].label, sizes[3].label};
        FillList(dialog, ids::kFftSizeList, fftTexts, now.fftSizeIndex);
        ShowFormatNote(dialog, w);
        Ui().SetCheck(dialog, ids::kClassicEngineRadio, now.engine == conversion::ConversionEngine::Classic);
        Ui().SetCheck(dialog, ids::kStudioEngineRadio, now.engine == conversion::ConversionEngine::Studio);
        Ui().SetCheck(dialog, ids::kClimbCheckBox, now.climb);
        // Passes count from 1 and rows from 0: 5 passes select row 4, which reads "5".
        FillList(dialog, ids::kPassesPerStepList, kPassCounts, now.passesPerStep - 1);
        Ui().SetFocus(dialog, ids::kDialogOk);
        return true;
    }
    return OkOrCancel(dialog, e, [&] {
        // Work starts from a copy: a list without a selection leaves its field as it was, and the
        // session sees nothing until ApplyWaveSettings gets the whole set.
        wave::WaveSettings chosen = now;
        int16_t stepIndex = static_cast<int16_t>(conversion::StepIndex(chosen.step));
        TakeSelection(dialog, ids::kTimeStretchList, stepIndex);
        // An index that names no step keeps the step in force.
        chosen.step = conversion::StepFromIndex(stepIndex).value_or(chosen.step);
        TakeSelection(dialog, ids::kSampleFrequencyList, chosen.rateIndex);
        TakeSelection(dialog, ids::kBitsPerSampleList, chosen.bitsIndex);
        TakeSelection(dialog, ids::kFftSizeList, chosen.fftSizeIndex);
        chosen.engine = Ui().GetCheck(dialog, ids::kClassicEngineRadio) ? conversion::ConversionEngine::Classic
                                                                        : conversion::ConversionEngine::Studio;
        chosen.climb = Ui().GetCheck(dialog, ids::kClimbCheckBox);
        // The way back from row to count: row 4 gives 5. With no selection the old count loses 1
        // here and regains it below, and ClampPasses has the last word on the range.
        int16_t passIndex = static_cast<int16_t>(chosen.passesPerStep - 1);
        TakeSelection(dialog, ids::kPassesPerStepList, passIndex);
        chosen.passesPerStep = wave::ClampPasses(passIndex + 1);
        session.ApplyWaveSettings(chosen);
    });
}

}  // namespace

void RunCdSettings(session::Session& session, WindowHandle mainWindow) {
    // The session must already have its CDPlayer when this dialog is opened.
    cd::CDPlayer& cd = *session.Cd();
    Ui().RunModalDialog("CDSettings", mainWindow,
                        [&cd](WindowHandle dialog, const Event& e) { return CdSettingsProc(cd, dialog, e); });
}

void RunWaveSettings(session::Session& session, WindowHandle mainWindow) {
    Ui().RunModalDialog("WaveSettings", mainWindow, [&session](WindowHandle dialog, const Event& e) {
        return WaveSettingsProc(session, dialog, e);
    });
}

void ShowAboutBox(WindowHandle mainWindow) { platform::ShowMessageBox(mainWindow, kAboutText); }

}  // namespace shell
