// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/engines.h"

#include <memory>

#include "cd/cd_player.h"
#include "shell/climb_status.h"
#include "shell/progress_window.h"
#include "shell/wave_controls.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"

namespace shell {

wave::WavePlayer* wavePlayer = nullptr;
cd::CDPlayer* cdPlayer = nullptr;

namespace {

// Engines that shutdown has not ended (a process that leaves without closing
// its window) are left to the end of the process: destroying them then would
// stop a CD through a window system that may already be gone.
struct Owned {
    std::unique_ptr<wave::WavePlayer> wave;
    std::unique_ptr<cd::CDPlayer> cd;
    ~Owned() {
        static_cast<void>(cd.release());
        static_cast<void>(wave.release());
    }
};
Owned owned;

}  // namespace

wave::WavePlayer& MakeWavePlayer(platform::WindowHandle mainWindow) {
    owned.wave = std::make_unique<wave::WavePlayer>(mainWindow);
    wavePlayer = owned.wave.get();
    wavePlayer->progressWindow = &ConversionProgress();
    wavePlayer->onStateChange = UpdateWaveControls;
    wavePlayer->onRecordingFinished = [](platform::WindowHandle w) {
        // A recording that ended itself at the cycle end leaves the CD there.
        if (cdPlayer && cdPlayer->stopAtCycleEnd) {
            cdPlayer->StopAtCycleEnd(false);
            if (!cdPlayer->paused) cdPlayer->Stop();
        }
        wave::ResetWaveSection(*wavePlayer, w);
    };
    wavePlayer->onLadderPass = ShowClimbStatus;
    return *wavePlayer;
}

cd::CDPlayer& MakeCdPlayer(platform::WindowHandle mainWindow) {
    owned.cd = std::make_unique<cd::CDPlayer>(mainWindow);
    cdPlayer = owned.cd.get();
    cdPlayer->onCycleEnd = StopRecordingAtCycleEnd;
    return *cdPlayer;
}

void DestroyEngines() {
    // Nothing the engines do from here on reaches the shell.
    if (cdPlayer) cdPlayer->onCycleEnd = nullptr;
    if (wavePlayer) {
        wavePlayer->onStateChange = nullptr;
        wavePlayer->onRecordingFinished = nullptr;
        wavePlayer->onLadderPass = nullptr;
        wavePlayer->progressWindow = nullptr;
    }
    owned.cd.reset();
    cdPlayer = nullptr;
    owned.wave.reset();
    wavePlayer = nullptr;
}

}  // namespace shell
