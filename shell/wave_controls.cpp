// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wave_controls.h"

#include <initializer_list>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "shell/engines.h"
#include "shell/focus_ring.h"
#include "shell/open_source.h"
#include "wave/wave_player.h"

namespace shell {

// Brings buttons, keyboard focus and menu items into line with the wave engine's state, and ends a
// recording when the CD cycle does. Everything is derived afresh from the engine's fields, so
// repeating the update does no harm. Buttons are enabled before the focus moves, so that Stop can
// already take it.
void UpdateWaveControls(platform::WindowHandle mainWindow) {
    auto& ui = platform::Ui();
    const wave::WavePlayer& wave = *wavePlayer;
    const bool idle = wave.state == wave::WaveState::Idle;
    const int played = wave.playFile == 0 ? 0 : 1;

    ui.Enable(wave.recButton.window, wave.recButton.id, idle);
    // Play also needs sound in the file that playFile selects.
    ui.Enable(wave.playButton.window, wave.playButton.id, idle && wave.files[played].length != 0);
    ui.Enable(mainWindow, ids::kWaveStop, !idle);
    ui.Enable(mainWindow, ids::kWaveDrop, wave.state != wave::WaveState::Playing);

    // Drop stays usable while recording, so a user already on it keeps the focus.
    const bool keepOnDrop = ui.FocusedControl(mainWindow) == ids::kWaveDrop && wave.state == wave::WaveState::Recording;
    if (!keepOnDrop) FocusControl(mainWindow, idle ? ids::kWavePlay : ids::kWaveStop);

    for (int id : {ids::kMenuSaveUnconverted, ids::kMenuSaveConverted, ids::kMenuWaveSettings, ids::kMenuRealPitch,
                   ids::kMenuOctaveDown})
        ui.EnableMenuItem(mainWindow, id, idle);
    UpdateOpenItems(mainWindow, idle);
}

bool StopRecordingAtCycleEnd(platform::WindowHandle mainWindow) {
    // False tells the caller that no recording was running and the CD was left alone.
    if (wavePlayer->state != wave::WaveState::Recording) return false;
    wavePlayer->StopRecording(mainWindow);
    cdPlayer->Stop();
    return true;
}

}  // namespace shell
