// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/practice_keys.h"

#include <cstdio>

#include "cd/cd_player.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "shell/commands.h"
#include "shell/engines.h"
#include "shell/stretch_names.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;


// As a click would: nothing for a disabled button.
void Press(WindowHandle mainWindow, int id) {
    // Going through RunCommand with code 0 gives a key the same path as the button, and the
    // enabled test keeps it from getting round a greyed one.
    if (Ui().IsEnabled(mainWindow, id)) RunCommand(mainWindow, id, 0);
}

void ToggleBox(WindowHandle mainWindow, int id) {
    // No click has flipped the box, so it is flipped here, before the command runs.
    Ui().SetCheck(mainWindow, id, !Ui().GetCheck(mainWindow, id));
    RunCommand(mainWindow, id, 0);
}

// The next slower (+1: a longer stretch) or faster (-1) step, the recording
// converted to it.
void Step(WindowHandle mainWindow, int direction) {
    wave::WavePlayer& wave = *wavePlayer;
    // A step is refused while recording or playing, since changing it may convert the recording
    // anew.
    if (wave.state != wave::WaveState::Idle) return;
    const int next = wave.slowDownIndex + direction;
    // The steps run from 0 to kLastStretch without wrapping: at either end the key does nothing
    // and the status text stays.
    if (next < 0 || next > kLastStretch) return;
    wave.slowDownIndex = static_cast<int16_t>(next);
    char text[40];
    std::snprintf(text, sizeof text, "Time Stretch %s", kStretchNames[next]);
    platform::SetStatusText(text);
    // Without a recording only the index changes. It is stored before this call so that Reconvert
    // finds the new step.
    if (wave.recordingAvailable) wave.Reconvert(mainWindow);
}

// The nudges move the cycle being heard: the wave section while the wave
// plays (which stops the CD), else the CD cycle.
void NudgeStart(WindowHandle mainWindow, int tenths) {
    // Only Playing picks the wave section; while recording or idle the nudge goes to the CD cycle.
    if (wavePlayer->state == wave::WaveState::Playing) wave::NudgeSectionStart(*wavePlayer, mainWindow, tenths);
    else cdPlayer->NudgeCycleStart(tenths);
}

void NudgeEnd(WindowHandle mainWindow, int tenths) {
    if (wavePlayer->state == wave::WaveState::Playing) wave::NudgeSectionEnd(*wavePlayer, mainWindow, tenths);
    else cdPlayer->NudgeCycleEnd(tenths);
}

}  // namespace

bool RunPracticeCommand(WindowHandle mainWindow, int id) {
    cd::CDPlayer& cd = *cdPlayer;
    switch (id) {
        // Play is pressed only from a full stop; while the CD plays or is paused the key presses
        // Pause.
        case ids::kMenuCdPlayPause: Press(mainWindow, cd.notPlaying && !cd.paused ? ids::kCdPlay : ids::kCdPause); break;
        case ids::kMenuCdStop: Press(mainWindow, ids::kCdStop); break;
        case ids::kMenuCdCycle: ToggleBox(mainWindow, ids::kCdCycleBox); break;
        case ids::kMenuRec: Press(mainWindow, ids::kWaveRec); break;
        case ids::kMenuWavePlayStop:
            // Any state but Idle presses Stop, so this key ends a recording as well as a playback.
            Press(mainWindow, wavePlayer->state == wave::WaveState::Idle ? ids::kWavePlay : ids::kWaveStop);
            break;
        case ids::kMenuWaveCycle: ToggleBox(mainWindow, ids::kSectionCycleBox); break;
        case ids::kMenuStepSlower: Step(mainWindow, +1); break;
        case ids::kMenuStepFaster: Step(mainWindow, -1); break;
        // Each press moves an end by one tenth, -1 back and +1 on.
        case ids::kMenuCycleStartBack: NudgeStart(mainWindow, -1); break;
        case ids::kMenuCycleStartOn: NudgeStart(mainWindow, +1); break;
        case ids::kMenuCycleEndBack: NudgeEnd(mainWindow, -1); break;
        case ids::kMenuCycleEndOn: NudgeEnd(mainWindow, +1); break;
        default: return false;
    }
    return true;
}

}  // namespace shell
