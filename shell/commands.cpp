// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/commands.h"

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "shell/dialogs.h"
#include "shell/engines.h"
#include "shell/focus_ring.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/open_source.h"
#include "shell/practice_keys.h"
#include "shell/save_names.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;

void SetWaveType(WindowHandle mainWindow, int16_t playFile) {
    wavePlayer->playFile = playFile;
    Ui().CheckMenuItem(mainWindow, ids::kMenuRealPitch, playFile != 0);
    Ui().CheckMenuItem(mainWindow, ids::kMenuOctaveDown, playFile == 0);
    wave::ResetWaveSection(*wavePlayer, mainWindow);
}

void SelectTrack(WindowHandle mainWindow) {
    const int index = Ui().ListSelectedIndex(mainWindow, ids::kTrackList);
    if (index < 0) return;  // nothing chosen: no track to go to
    const int track = index + 1;
    cd::CDPlayer& cd = *cdPlayer;
    if (cd.notPlaying) {
        cd.paused = false;  // a paused CD becomes a stopped one
        cd.RefreshButtons();
        cd.SeekTo(platform::PackTmsf(static_cast<uint32_t>(track), 0, 0, 0));
        cd.currentTrack = track;  // a time typed before the next poll belongs to this track
    } else {
        cd.PlayTrack(track);
    }
    cd.listTrack = track;
    cd.ShowTrackInCycleFields(track);
}

void DropIn(WindowHandle mainWindow) {
    switch (wavePlayer->state) {
        case wave::WaveState::Recording:
            wavePlayer->StopRecording(mainWindow);
            cdPlayer->PauseResume();
            break;
        case wave::WaveState::Idle:
            cdPlayer->StopAtCycleEnd(cdPlayer->cycleOn != 0);
            wavePlayer->LimitRecording(0);
            if (cdPlayer->notPlaying) cdPlayer->Play();
            // With the focus on Drop, the control update leaves it there, so the
            // same key or button ends the drop-in.
            Ui().SetFocus(mainWindow, ids::kWaveDrop);
            wavePlayer->StartRecording(mainWindow);
            if (wavePlayer->state == wave::WaveState::Recording) NoteRecordingStart(cdPlayer->position);
            break;
        case wave::WaveState::Playing:
            break;
    }
}

// Starting a recording or playback while another engine operation is unfinished
// (the conversion's progress pump lets commands through) would rewrite or read
// the files it is using; such commands are refused without a word.
bool WouldStartAudio(int id) { return id == ids::kWavePlay || id == ids::kWaveRec || id == ids::kWaveDrop; }

}  // namespace

bool RunCommand(WindowHandle mainWindow, int id, int code) {
    if (id == ids::kTrackList) {
        if (code != platform::kListSelectionConfirmed) return false;
        SelectTrack(mainWindow);
        return true;
    }
    if (code != 0) return false;
    if (WouldStartAudio(id) && EngineOperationRunning()) return true;
    if (RunOpenCommand(mainWindow, id)) return true;
    if (RunPracticeCommand(mainWindow, id)) return true;

    wave::WavePlayer& wave = *wavePlayer;
    cd::CDPlayer& cd = *cdPlayer;
    switch (id) {
        case ids::kMenuSaveUnconverted:
            wave.saveFile = 0;
            ProposeSaveLocation();
            wave.SaveWaveFile(mainWindow);
            break;
        case ids::kMenuSaveConverted:
            wave.saveFile = 1;
            ProposeSaveLocation();
            wave.SaveWaveFile(mainWindow);
            break;
        case ids::kMenuExit:
            Ui().PostEvent(mainWindow, platform::Event{platform::EventType::CloseRequest});
            break;
        case ids::kMenuWaveSettings:
            RunWaveSettings(mainWindow);
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kMenuOctaveDown: SetWaveType(mainWindow, 0); break;
        case ids::kMenuRealPitch: SetWaveType(mainWindow, 1); break;
        case ids::kMenuCdSettings:
            RunCdSettings(mainWindow);
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kCdPlay:
            cd.Play();
            FocusControl(mainWindow, cd.focusOnStop != 0 ? ids::kCdStop : ids::kCdPause);
            break;
        case ids::kCdPause:
            cd.PauseResume();
            FocusControl(mainWindow, cd.notPlaying ? ids::kCdPlay : ids::kCdPause);
            break;
        case ids::kCdStop:
            if (wave.state == wave::WaveState::Recording) wave.StopRecording(mainWindow);
            cd.Stop();
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kCdEject: cd.Eject(); break;
        case ids::kCdRew:
        case ids::kCdForw:
            break;  // they act only while held down, through the scan check
        case ids::kCdCycleBox: cd.ToggleCycle(); break;
        case ids::kWavePlay:
            cd.Stop();
            wave.StartPlaying(mainWindow);
            break;
        case ids::kWaveStop:
            if (wave.state == wave::WaveState::Playing) {
                wave.StopPlaying(mainWindow);
            } else if (wave.state == wave::WaveState::Recording) {
                wave.StopRecording(mainWindow);
                cd.Stop();
            }
            break;
        case ids::kWaveRec:
            // Under the cycle the drive stops at its end and the recording is
            // the passage's length to the sample.
            cd.StopAtCycleEnd(cd.cycleOn != 0);
            wave.LimitRecording(cd.cycleOn ? cd.CycleSectors() : 0);
            cd.Stop();
            cd.Play();
            wave.StartRecording(mainWindow);
            if (wave.state != wave::WaveState::Recording) {
                cd.StopAtCycleEnd(false);
                wave.LimitRecording(0);
            }
            // CD stop left the drive at the cycle start, or at the start of the track.
            if (wave.state == wave::WaveState::Recording)
                NoteRecordingStart(cd.cycleOn ? cd.cycleStart
                                              : platform::PackTmsf(static_cast<uint32_t>(cd.currentTrack), 0, 0, 0));
            break;
        case ids::kWaveDrop: DropIn(mainWindow); break;
        case ids::kSectionCycleBox: wave.ToggleCycle(); break;
        case ids::kMenuHelpIndex: OpenHelpIndex(); break;
        case ids::kMenuUsingHelp: OpenHelpOnHelp(); break;
        case ids::kMenuAbout:
            ShowAboutBox(mainWindow);
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace shell
