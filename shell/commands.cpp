// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/commands.h"

#include "resources/control_ids.h"
#include "shell/dialogs.h"
#include "shell/focus_ring.h"
#include "shell/help.h"
#include "shell/live_controls.h"
#include "shell/main_window.h"
#include "shell/open_source.h"
#include "shell/practice_keys.h"
#include "shell/save_dialog.h"
#include "shell/save_names.h"
#include "wave/section_fields.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;

// Starts from a copy of the current settings, because ApplyWaveSettings takes the whole set and
// only the playback mode may change. The two menu marks are set from the same mode, so exactly one
// is checked.
void SetWaveType(session::Session& session, WindowHandle mainWindow, wave::PlaybackMode mode) {
    wave::WaveSettings settings = session.WaveSettings();
    settings.playback = mode;
    session.ApplyWaveSettings(settings);
    Ui().CheckMenuItem(mainWindow, ids::kMenuRealPitch, mode == wave::PlaybackMode::RealPitch);
    Ui().CheckMenuItem(mainWindow, ids::kMenuOctaveDown, mode == wave::PlaybackMode::OctaveDown);
    wave::ResetWaveSection(session.WaveEngine(), mainWindow);
}

void SelectTrack(session::Session& session, WindowHandle mainWindow) {
    const int index = Ui().ListSelectedIndex(mainWindow, ids::kTrackList);
    if (index < 0) return;  // nothing chosen: no track to go to
    // The list counts from 0 and tracks from 1: the first row, index 0, selects track 1.
    session.Cd()->SelectTrack(index + 1);
}

// The passage's start, for the name the Save dialog proposes.
void NoteStartOfRecording(session::Session& session, bool fromCycleStart) {
    const wave::WavePlayer& wave = session.Wave();
    // Rec or Drop may have been refused, or the input may not have started; then there is no new
    // start to note.
    if (wave.State() != wave::WaveState::Recording) return;
    const cd::CDPlayer& cd = *session.Cd();
    if (!fromCycleStart) {
        NoteRecordingStart(session, cd.Position());
        return;
    }
    // CD stop left the drive at the cycle start, or at the start of the track.
    NoteRecordingStart(session, cd.CycleOn() ? cd.CycleStart()
                                    : platform::PackTmsf(static_cast<uint32_t>(cd.CurrentTrack()), 0, 0, 0));
}

// One command both starts and ends a drop-in. The state is read before the session acts, since
// afterwards it no longer tells which of the two this was, and only a start has a position to
// note.
void DropIn(session::Session& session, WindowHandle mainWindow) {
    const bool starting = session.Wave().State() == wave::WaveState::Idle;
    // With the focus on Drop, the control update leaves it there, so the
    // same key or button ends the drop-in.
    if (starting && !session.Converting()) Ui().SetFocus(mainWindow, ids::kWaveDrop);
    session.DropIn();
    if (starting) NoteStartOfRecording(session, false);
}

}  // namespace

// Returns true when the command was taken, even if the session then refused it, and false for an
// unknown id or a notification of no interest. The track list and the slider answer only to their
// own notification code; everything after them needs code 0. The open and practice commands are
// tried before the switch, so an id they take never reaches it.
bool RunCommand(session::Session& session, WindowHandle mainWindow, int id, int code) {
    if (id == ids::kTrackList) {
        if (code != platform::kListSelectionConfirmed) return false;
        SelectTrack(session, mainWindow);
        return true;
    }
    if (id == ids::kLiveSpeedSlider) {
        if (code != platform::kSliderMoved) return false;
        OnLiveSlider(session, mainWindow);
        return true;
    }
    if (code != 0) return false;
    if (RunOpenCommand(session, mainWindow, id)) return true;
    if (RunPracticeCommand(session, mainWindow, id)) return true;

    cd::CDPlayer& cd = *session.Cd();
    switch (id) {
        case ids::kMenuSaveUnconverted: SaveWithDialog(session, mainWindow, wave::SavedFile::Unconverted); break;
        case ids::kMenuSaveConverted: SaveWithDialog(session, mainWindow, wave::SavedFile::Converted); break;
        case ids::kMenuExit:
            // Posted as the same request a close signal makes, so both ways out go through the
            // main window's own close.
            Ui().PostEvent(mainWindow, platform::Event{platform::EventType::CloseRequest});
            break;
        case ids::kMenuWaveSettings:
            RunWaveSettings(session, mainWindow);
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kMenuOctaveDown: SetWaveType(session, mainWindow, wave::PlaybackMode::OctaveDown); break;
        case ids::kMenuRealPitch: SetWaveType(session, mainWindow, wave::PlaybackMode::RealPitch); break;
        case ids::kMenuCdSettings:
            RunCdSettings(session, mainWindow);
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kCdPlay:
            // Plain transport goes straight to the CD player, as it leaves the recording alone.
            cd.Play();
            FocusControl(mainWindow, cd.FocusOnStop() != 0 ? ids::kCdStop : ids::kCdPause);
            break;
        case ids::kCdPause:
            cd.PauseResume();
            // Read after the toggle, so the focus follows the state the CD is in now.
            FocusControl(mainWindow, cd.NotPlaying() ? ids::kCdPlay : ids::kCdPause);
            break;
        case ids::kCdStop:
            // Goes through the session, not the player, because a running recording has to be
            // stopped before the CD.
            session.StopCd();
            FocusControl(mainWindow, ids::kCdPlay);
            break;
        case ids::kCdEject: cd.Eject(); break;
        case ids::kCdRew:
        case ids::kCdForw:
            break;  // they act only while held down, through the scan check
        case ids::kCdCycleBox: cd.ToggleCycle(); break;
        // While the converted file is being made this may only note the wish to play; the session
        // starts it once enough is written.
        case ids::kWavePlay: session.PlayBack(); break;
        case ids::kWaveStop: session.StopWave(); break;
        case ids::kWaveRec:
            session.RecordPassage();
            // Has to follow RecordPassage, which stops the CD and sets the recording going; the
            // start noted is the cycle's or the track's, not the position now playing.
            NoteStartOfRecording(session, true);
            break;
        case ids::kWaveDrop: DropIn(session, mainWindow); break;
        case ids::kSectionCycleBox: session.WaveEngine().ToggleCycle(); break;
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
