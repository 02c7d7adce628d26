// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/practice_keys.h"

#include "resources/control_ids.h"
#include "shell/commands.h"
#include "shell/live_controls.h"
#include "shell/loops_dialog.h"
#include "wave/section_fields.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;

// As a click would: nothing for a disabled button.
void Press(session::Session& session, WindowHandle mainWindow, int id) {
    if (Ui().IsEnabled(mainWindow, id)) RunCommand(session, mainWindow, id, 0);
}

void ToggleBox(session::Session& session, WindowHandle mainWindow, int id) {
    // The check is flipped before the command runs, as with a click on the box itself, so that a
    // handler reading the box finds the new state.
    Ui().SetCheck(mainWindow, id, !Ui().GetCheck(mainWindow, id));
    RunCommand(session, mainWindow, id, 0);
}

// The nudges move the cycle being heard: the wave section while the wave
// plays (which stops the CD), else the CD cycle.
bool WavePlaying(const session::Session& session) { return session.Wave().State() == wave::WaveState::Playing; }

void NudgeStart(session::Session& session, WindowHandle mainWindow, int tenths) {
    // The target is chosen anew at each key press: the wave section while the state is Playing,
    // the CD cycle in any other state. The sign of tenths gives the direction, -1 for back and +1
    // for on.
    if (WavePlaying(session)) wave::NudgeSectionStart(session.WaveEngine(), mainWindow, tenths);
    else session.Cd()->NudgeCycleStart(tenths);
}

void NudgeEnd(session::Session& session, WindowHandle mainWindow, int tenths) {
    if (WavePlaying(session)) wave::NudgeSectionEnd(session.WaveEngine(), mainWindow, tenths);
    else session.Cd()->NudgeCycleEnd(tenths);
}

}  // namespace

// True means that the id belongs to this menu, even when Press found its button disabled and did
// nothing. An unknown id returns false with nothing changed, so the caller can try it elsewhere.
bool RunPracticeCommand(session::Session& session, WindowHandle mainWindow, int id) {
    const cd::CDPlayer& cd = *session.Cd();
    switch (id) {
        case ids::kMenuCdPlayPause:
            // Only a disc that is neither playing nor paused gets Play. A paused one goes to the
            // Pause button, whatever NotPlaying says of it.
            Press(session, mainWindow, cd.NotPlaying() && !cd.Paused() ? ids::kCdPlay : ids::kCdPause);
            break;
        case ids::kMenuCdStop: Press(session, mainWindow, ids::kCdStop); break;
        case ids::kMenuCdCycle: ToggleBox(session, mainWindow, ids::kCdCycleBox); break;
        case ids::kMenuRec:
            // Called directly because Press would pass over a disabled button without a word.
            if (session.Converting()) session.RecordPassage();  // refused, and says why
            else Press(session, mainWindow, ids::kWaveRec);
            break;
        case ids::kMenuWavePlayStop:
            // The conversion matters only when the key would start playback. A wave that is not
            // idle is stopped through its button even while converting.
            if (session.Wave().State() == wave::WaveState::Idle && session.Converting()) session.PlayBack();
            else Press(session, mainWindow, session.Wave().State() == wave::WaveState::Idle ? ids::kWavePlay : ids::kWaveStop);
            break;
        case ids::kMenuWaveCycle: ToggleBox(session, mainWindow, ids::kSectionCycleBox); break;
        case ids::kMenuStepSlower: session.StepSlower(); break;
        case ids::kMenuStepFaster: session.StepFaster(); break;
        case ids::kMenuLiveSlower:
            session.LiveSlower();
            // LiveSlower is given no window, so ShowLive has to follow it to bring the controls up
            // to the session's new setting.
            ShowLive(session, mainWindow);
            break;
        case ids::kMenuLiveFaster:
            session.LiveFaster();
            ShowLive(session, mainWindow);
            break;
        case ids::kMenuCycleStartBack: NudgeStart(session, mainWindow, -1); break;
        case ids::kMenuCycleStartOn: NudgeStart(session, mainWindow, +1); break;
        case ids::kMenuCycleEndBack: NudgeEnd(session, mainWindow, -1); break;
        case ids::kMenuCycleEndOn: NudgeEnd(session, mainWindow, +1); break;
        case ids::kMenuLoops: RunLoopsDialog(session, mainWindow); break;
        case ids::kMenuNextLoop: StepToLoop(session, mainWindow, +1); break;
        case ids::kMenuPreviousLoop: StepToLoop(session, mainWindow, -1); break;
        default: return false;
    }
    return true;
}

}  // namespace shell
