// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dialogs.h"

#include <cstdint>
#include <iterator>

#include "cd/cd_player.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/engines.h"
#include "shell/stretch_names.h"
#include "wave/wave_player.h"

namespace shell {

// Runs the two settings dialogs and the About box. Each settings procedure fills its controls from
// the engine's fields on InitDialog and hands its other events to OkOrCancel, which writes the
// controls back only on OK. Both procedures reach the engines through the global pointers without
// a null check, so the engines must exist for as long as a dialog is up.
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

// The code must be 0 because a control can send other notifications under the same id.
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
bool CdSettingsProc(WindowHandle dialog, const Event& e) {
    if (e.type == EventType::InitDialog) {
        // The Pause radio + Focus On Stop; any other stored value selects neither.
        Ui().SetCheck(dialog, ids::kFocusToPauseRadio, cdPlayer->focusOnStop == 0);
        Ui().SetCheck(dialog, ids::kFocusToStopRadio, cdPlayer->focusOnStop == 1);
        Ui().SetFocus(dialog, ids::kDialogOk);
        return true;
    }
    // Only the Pause radio is read: with neither radio checked, OK stores 1, so an opening value
    // of 2 becomes 1 even if nothing was touched.
    return OkOrCancel(dialog, e,
                      [&] { cdPlayer->focusOnStop = Ui().GetCheck(dialog, ids::kFocusToPauseRadio) ? 0 : 1; });
}

// A row's position is the value kept in rateIndex, and likewise for kWidths and bitsIndex, so
// reordering or inserting rows changes what a stored index means.
constexpr const char* kRates[] = {"8000", "11025", "22050", "44100"};
constexpr const char* kWidths[] = {"8", "16"};
// Row i reads i + 1; the procedure below subtracts 1 to select a row and adds 1 to store it. The
// assertion stops the build if kMostPasses and this table part ways.
constexpr const char* kPassCounts[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                       "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};
static_assert(std::size(kPassCounts) == wave::kMostPasses);

template <size_t N>
void FillList(WindowHandle dialog, int id, const char* const (&entries)[N], int selected) {
    Ui().ListClear(dialog, id);
    for (const char* entry : entries) Ui().ListAppend(dialog, id, entry);
    // An index outside the table selects nothing: with the four rates, 3 selects "44100" and 4
    // gives -1. TakeSelection then leaves that field as it was.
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
                 w.recordingAvailable != 0 ? "A new format applies to the next recording." : "");
}

bool WaveSettingsProc(WindowHandle dialog, const Event& e) {
    wave::WavePlayer& w = *wavePlayer;
    if (e.type == EventType::InitDialog) {
        FillList(dialog, ids::kSampleFrequencyList, kRates, w.rateIndex);
        FillList(dialog, ids::kBitsPerSampleList, kWidths, w.bitsIndex);
        FillList(dialog, ids::kTimeStretchList, kStretchNames, w.slowDownIndex);
        // The labels come from the engine's own table; gathering them in a local array lets
        // FillList deduce its size.
        const char* fftTexts[4] = {w.fftSizes[0].label, w.fftSizes[1].label, w.fftSizes[2].label,
                                   w.fftSizes[3].label};
        FillList(dialog, ids::kFftSizeList, fftTexts, w.fftSizeIndex);
        ShowFormatNote(dialog, w);
        Ui().SetCheck(dialog, ids::kClassicEngineRadio, w.engine == conversion::ConversionEngine::Classic);
        Ui().SetCheck(dialog, ids::kStudioEngineRadio, w.engine == conversion::ConversionEngine::Studio);
        Ui().SetCheck(dialog, ids::kClimbCheckBox, w.climb != 0);
        FillList(dialog, ids::kPassesPerStepList, kPassCounts, w.passesPerStep - 1);
        Ui().SetFocus(dialog, ids::kDialogOk);
        return true;
    }
    return OkOrCancel(dialog, e, [&] {
        TakeSelection(dialog, ids::kTimeStretchList, w.slowDownIndex);
        TakeSelection(dialog, ids::kSampleFrequencyList, w.rateIndex);
        TakeSelection(dialog, ids::kBitsPerSampleList, w.bitsIndex);
        TakeSelection(dialog, ids::kFftSizeList, w.fftSizeIndex);
        // Studio is stored whenever Classic is not checked.
        w.engine = Ui().GetCheck(dialog, ids::kClassicEngineRadio) ? conversion::ConversionEngine::Classic
                                                                   : conversion::ConversionEngine::Studio;
        w.climb = Ui().GetCheck(dialog, ids::kClimbCheckBox) ? 1 : 0;
        // Starting from the current count keeps it when the list has no selection. With 3 passes
        // the index is 2; choosing the row "5" makes it 4, and 5 is stored.
        int16_t passIndex = static_cast<int16_t>(w.passesPerStep - 1);
        TakeSelection(dialog, ids::kPassesPerStepList, passIndex);
        w.passesPerStep = wave::ClampPasses(passIndex + 1);
        // This follows the stores above so that the new rate and width are already in place. With
        // a recording present the new indexes are kept but the format is not updated here.
        if (w.recordingAvailable == 0) w.UpdateFormat();
    });
}

}  // namespace

// The dialog's result is not needed, since the procedure has stored the choice before the dialog
// ends.
void RunCdSettings(WindowHandle mainWindow) { Ui().RunModalDialog("CDSettings", mainWindow, CdSettingsProc); }

void RunWaveSettings(WindowHandle mainWindow) {
    Ui().RunModalDialog("WaveSettings", mainWindow, WaveSettingsProc);
}

void ShowAboutBox(WindowHandle mainWindow) { platform::ShowMessageBox(mainWindow, kAboutText); }

}  // namespace shell
