// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wave_controls.h"

#include <initializer_list>

#include "resources/control_ids.h"
#include "shell/focus_ring.h"
#include "shell/open_source.h"

namespace shell {

void UpdateWaveControls(const session::Session& session, platform::WindowHandle mainWindow) {
    auto& ui = platform::Ui();
    const wave::WavePlayer& wave = session.Wave();
    const bool idle = wave.State() == wave::WaveState::Idle;
    // A conversion holds the recording and the converted file: nothing may
    // record, play or save them until it ends.
    const bool free = !session.Converting();
    const int played = wave.PlayedFileIndex();

    ui.Enable(mainWindow, ids::kWaveRec, idle && free);
    // The converted file may play while it is being made.
    ui.Enable(mainWindow, ids::kWavePlay,
              idle && ((free && wave.File(played).length != 0) || session.MayPlayWhileConverting()));
    ui.Enable(mainWindow, ids::kWaveStop, !idle);
    ui.Enable(mainWindow, ids::kWaveDrop, wave.State() != wave::WaveState::Playing && (free || !idle));

    const bool keepOnDrop = ui.FocusedControl(mainWindow) == ids::kWaveDrop && wave.State() == wave::WaveState::Recording;
    if (!keepOnDrop) FocusControl(mainWindow, idle ? ids::kWavePlay : ids::kWaveStop);

    for (int id : {ids::kMenuSaveUnconverted, ids::kMenuSaveConverted, ids::kMenuRealPitch, ids::kMenuOctaveDown})
        ui.EnableMenuItem(mainWindow, id, idle && free);
    ui.EnableMenuItem(mainWindow, ids::kMenuWaveSettings, idle);
    UpdateOpenItems(mainWindow, idle);
}

}  // namespace shell
