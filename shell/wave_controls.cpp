#include "shell/wave_controls.h"

#include <initializer_list>

#include "cd/cd_player.h"
#include "shell/engines.h"
#include "shell/focus_ring.h"
#include "wave/wave_player.h"

void UpdateWaveControls(platform::WindowHandle mainWindow) {
    auto& ui = platform::Ui();
    const WavePlayer& wave = *wavePlayer;
    const bool idle = wave.state == Idle;
    const int played = wave.playFile == 0 ? 0 : 1;

    ui.Enable(wave.recButton.window, wave.recButton.id, idle);
    ui.Enable(wave.playButton.window, wave.playButton.id, idle && wave.files[played].length != 0);
    ui.Enable(mainWindow, 212, !idle);
    ui.Enable(mainWindow, 214, wave.state != Playing);

    const bool keepOnDrop = ui.FocusedControl(mainWindow) == 214 && wave.state == Recording;
    if (!keepOnDrop) FocusControl(mainWindow, idle ? 211 : 212);

    for (int id : {130, 131, 160, 162, 161}) ui.EnableMenuItem(mainWindow, id, idle);
}

bool StopRecordingAtCycleEnd(platform::WindowHandle mainWindow) {
    if (wavePlayer->state != Recording) return false;
    wavePlayer->StopRecording(mainWindow);
    cdPlayer->Stop();
    return true;
}
