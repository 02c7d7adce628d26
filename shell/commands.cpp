#include "shell/commands.h"

#include "cd/cd_player.h"
#include "cd/time_fields.h"
#include "shell/dialogs.h"
#include "shell/engines.h"
#include "shell/focus_ring.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "wave/wave_player.h"

namespace {

using platform::Ui;
using platform::WindowHandle;

void SetWaveType(WindowHandle mainWindow, int16_t playFile) {
    wavePlayer->playFile = playFile;
    Ui().CheckMenuItem(mainWindow, 162, playFile != 0);
    Ui().CheckMenuItem(mainWindow, 161, playFile == 0);
    ResetWaveSection(*wavePlayer, mainWindow);
}

void SelectTrack(WindowHandle mainWindow) {
    const int index = Ui().ListSelectedIndex(mainWindow, 207);
    if (index < 0) return;  // nothing chosen: no track to go to
    const int track = index + 1;
    CDPlayer& cd = *cdPlayer;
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
        case Recording:
            wavePlayer->StopRecording(mainWindow);
            cdPlayer->PauseResume();
            break;
        case Idle:
            if (cdPlayer->notPlaying) cdPlayer->Play();
            // With the focus on Drop, the control update leaves it there, so the
            // same key or button ends the drop-in.
            Ui().SetFocus(mainWindow, 214);
            wavePlayer->StartRecording(mainWindow);
            break;
        case Playing:
            break;
    }
}

// Starting a recording or playback while another engine operation is unfinished
// (the conversion's progress pump lets commands through) would rewrite or read
// the files it is using; such commands are refused without a word.
bool WouldStartAudio(int id) { return id == 211 || id == 213 || id == 214; }

}  // namespace

bool RunCommand(WindowHandle mainWindow, int id, int code) {
    if (id == 207) {
        if (code != platform::kListSelectionConfirmed) return false;
        SelectTrack(mainWindow);
        return true;
    }
    if (code != 0) return false;
    if (WouldStartAudio(id) && EngineOperationRunning()) return true;

    WavePlayer& wave = *wavePlayer;
    CDPlayer& cd = *cdPlayer;
    switch (id) {
        case 130:
            wave.saveFile = 0;
            wave.SaveWaveFile(mainWindow);
            break;
        case 131:
            wave.saveFile = 1;
            wave.SaveWaveFile(mainWindow);
            break;
        case 150:
            Ui().PostEvent(mainWindow, platform::Event{platform::EventType::CloseRequest});
            break;
        case 160:
            RunWaveSettings(mainWindow);
            FocusControl(mainWindow, 201);
            break;
        case 161: SetWaveType(mainWindow, 0); break;
        case 162: SetWaveType(mainWindow, 1); break;
        case 163:
            RunCdSettings(mainWindow);
            FocusControl(mainWindow, 201);
            break;
        case 201:
            cd.Play();
            FocusControl(mainWindow, cd.focusOnStop != 0 ? 203 : 202);
            break;
        case 202:
            cd.PauseResume();
            FocusControl(mainWindow, cd.notPlaying ? 201 : 202);
            break;
        case 203:
            if (wave.state == Recording) wave.StopRecording(mainWindow);
            cd.Stop();
            FocusControl(mainWindow, 201);
            break;
        case 204: cd.Eject(); break;
        case 205:
        case 206:
            break;  // they act only while held down, through the scan check
        case 209: cd.ToggleCycle(); break;
        case 211:
            cd.Stop();
            wave.StartPlaying(mainWindow);
            break;
        case 212:
            if (wave.state == Playing) {
                wave.StopPlaying(mainWindow);
            } else if (wave.state == Recording) {
                wave.StopRecording(mainWindow);
                cd.Stop();
            }
            break;
        case 213:
            cd.Stop();
            cd.Play();
            wave.StartRecording(mainWindow);
            break;
        case 214: DropIn(mainWindow); break;
        case 216: wave.ToggleCycle(); break;
        case 397: OpenHelpIndex(); break;
        case 399: OpenHelpOnHelp(); break;
        case 400:
            ShowAboutBox(mainWindow);
            FocusControl(mainWindow, 201);
            break;
        default:
            return false;
    }
    return true;
}
