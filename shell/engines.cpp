#include "shell/engines.h"

#include <memory>

#include "cd/cd_player.h"
#include "shell/progress_window.h"
#include "shell/wave_controls.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"

namespace shell {

wave::WavePlayer* wavePlayer = nullptr;
cd::CDPlayer* cdPlayer = nullptr;

namespace {
std::unique_ptr<wave::WavePlayer> ownedWave;
std::unique_ptr<cd::CDPlayer> ownedCd;
}  // namespace

wave::WavePlayer& MakeWavePlayer(platform::WindowHandle mainWindow) {
    ownedWave = std::make_unique<wave::WavePlayer>(mainWindow);
    wavePlayer = ownedWave.get();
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
    return *wavePlayer;
}

cd::CDPlayer& MakeCdPlayer(platform::WindowHandle mainWindow) {
    ownedCd = std::make_unique<cd::CDPlayer>(mainWindow);
    cdPlayer = ownedCd.get();
    cdPlayer->onCycleEnd = StopRecordingAtCycleEnd;
    return *cdPlayer;
}

void DestroyEngines() {
    // Nothing the engines do from here on reaches the shell.
    if (cdPlayer) cdPlayer->onCycleEnd = nullptr;
    if (wavePlayer) {
        wavePlayer->onStateChange = nullptr;
        wavePlayer->onRecordingFinished = nullptr;
        wavePlayer->progressWindow = nullptr;
    }
    ownedCd.reset();
    cdPlayer = nullptr;
    ownedWave.reset();
    wavePlayer = nullptr;
}

}  // namespace shell
