// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "platform/cd_audio.h"
#include "resources/control_ids.h"
#include "shell/help.h"
#include "shell/wave_controls.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::kListSelectionConfirmed;

// Zero sends the focus to Pause; 1 and also 5 send it to Stop, so a value other than 0 or 1 counts
// as on.
TEST(Commands, CdPlayMovesTheFocusByFocusOnStop) {
    for (const char* value : {"0", "1", "5"}) {
        Harness h(Harness::WithSettings(std::string("[CD Settings]\nFocus On Stop=") + value + "\n"));
        h.Click(ids::kCdPlay);
        EXPECT_FALSE(h.Cd().NotPlaying());
        EXPECT_EQ(h.Focused(), value[0] == '0' ? ids::kCdPause : ids::kCdStop) << value;
    }
}

// Pause is a toggle: the first click pauses and offers Play, the second resumes and keeps the
// focus on Pause.
TEST(Commands, PauseThenResumeMoveTheFocusToPlayThenPause) {
    Harness h;
    h.Click(ids::kCdPlay);
    h.Click(ids::kCdPause);
    EXPECT_TRUE(h.Cd().Paused());
    EXPECT_EQ(h.Focused(), ids::kCdPlay);
    h.Click(ids::kCdPause);
    EXPECT_FALSE(h.Cd().Paused());
    EXPECT_FALSE(h.Cd().NotPlaying());
    EXPECT_EQ(h.Focused(), ids::kCdPause);
}

// The wave side is idle as soon as the click returns. The file's length and the controls are read
// 50 ms later, once the finished recording has been taken up.
TEST(Commands, CdStopEndsARecordingFirst) {
    Harness h;
    h.Click(ids::kWaveRec);
    h.Advance(1000);
    h.Click(ids::kCdStop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().NotPlaying());
    h.Advance(50);
    EXPECT_GT(h.Wave().File(0).length, 0u);
    // CD Play had the focus until the finished recording's update took it on.
    EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
    EXPECT_EQ(h.Focused(), ids::kWavePlay);
}

// The same button does both, and it keeps the focus after opening so that a second press closes
// the door.
TEST(Commands, EjectOpensThenClosesTheDoor) {
    Harness h;
    h.Click(ids::kCdEject);
    EXPECT_TRUE(h.Cd().DoorOpen());
    EXPECT_EQ(h.Focused(), ids::kCdEject);
    h.Click(ids::kCdEject);
    EXPECT_FALSE(h.Cd().DoorOpen());
}

// The first hold runs from 200 to 500 ms, between ticks, so nothing winds: 0.8 s of play is 35280
// frames, below the limit of 44100. The second lasts 2.5 s and crosses ticks. Play alone would
// give 110250 frames, while the test asks for more than 220500.
TEST(Commands, RewAndForwWindOnlyWhenHeldPastATickOfTheScanTimer) {
    Harness h;
    h.Click(ids::kCdPlay);
    h.Advance(200);  // the timers now tick at 1000, 2000, ...
    const uint64_t start = h.Disc().PositionFrame();
    h.Hold(ids::kCdForw, 300);  // released before the next tick
    h.Advance(500);
    const uint64_t quick = h.Disc().PositionFrame() - start;
    EXPECT_LT(quick, 44100u);  // just played on, 0.8 s
    h.Hold(ids::kCdForw, 2500);
    const uint64_t held = h.Disc().PositionFrame() - start - quick;
    EXPECT_GT(held, 5u * 44100u);  // wound, well beyond the 2.5 s played
}

// List indexes start at 0 and tracks at 1, so index 2 is track 3. The cycle fields take the
// track's whole length, 0:00 to 0:30. CurrentTrack is read after 1.1 s so that a poll has passed.
TEST(Commands, TrackSelectionWhileStoppedSeeksAndShowsTheWholeTrack) {
    Harness h;
    h.Select(ids::kTrackList, 2);
    EXPECT_TRUE(h.Cd().NotPlaying());
    EXPECT_EQ(h.Cd().ListTrack(), 3);
    EXPECT_EQ(h.Cd().CycleStart(), platform::PackTmsf(3, 0, 0, 0));
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00");
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:30");
    h.Click(ids::kCdPlay);
    h.Advance(1100);
    EXPECT_EQ(h.Cd().CurrentTrack(), 3);
}

// No second click on Play is needed: the selection itself moves the running CD to track 2, and the
// end field takes that track's length of one minute.
TEST(Commands, TrackSelectionWhilePlayingStartsThatTrack) {
    Harness h;
    h.Click(ids::kCdPlay);
    h.Advance(1500);
    h.Select(ids::kTrackList, 1);
    EXPECT_FALSE(h.Cd().NotPlaying());
    h.Advance(1100);
    EXPECT_EQ(h.Cd().CurrentTrack(), 2);
    EXPECT_EQ(h.Text(ids::kCycleEndField), "01:00");
}

// Unlike a selection during play, this one doesn't start the CD. The pause is dropped too, so Play
// is enabled again and the disc itself stands still.
TEST(Commands, TrackSelectionWhilePausedLeavesTheCdStopped) {
    Harness h;
    h.Click(ids::kCdPlay);
    h.Click(ids::kCdPause);
    h.Select(ids::kTrackList, 3);
    EXPECT_FALSE(h.Cd().Paused());
    EXPECT_TRUE(h.Cd().NotPlaying());
    EXPECT_TRUE(h.IsEnabled(ids::kCdPlay));
    EXPECT_FALSE(h.Disc().IsPlaying());
    EXPECT_EQ(h.Cd().ListTrack(), 4);
}

// A button counts with code 0 and the list with kListSelectionConfirmed. ListSelect alone just
// moves the highlight: ListTrack stays at 1 through the command with code 0 and becomes 3 with the
// right code.
TEST(Commands, AreRecognisedOnlyWithTheirNotificationCode) {
    Harness h;
    h.Command(ids::kCdPlay, 1);
    EXPECT_TRUE(h.Cd().NotPlaying());
    h.Ui().ListSelect(h.Main(), ids::kTrackList, 2);
    h.Command(ids::kTrackList, 0);
    EXPECT_EQ(h.Cd().ListTrack(), 1);
    h.Command(ids::kTrackList, kListSelectionConfirmed);
    EXPECT_EQ(h.Cd().ListTrack(), 3);
    h.Command(ids::kCdPlay, 0);
    EXPECT_FALSE(h.Cd().NotPlaying());
}

// The section's cycle is tried after a recording, so that there is a section to repeat.
TEST(Commands, CycleCheckBoxesToggleTheirCycles) {
    Harness h;
    h.Click(ids::kCdCycleBox);
    EXPECT_TRUE(h.Cd().CycleOn());
    h.Click(ids::kCdCycleBox);
    EXPECT_FALSE(h.Cd().CycleOn());
    RecordFor(h, 1000);
    h.Click(ids::kSectionCycleBox);
    EXPECT_EQ(h.Wave().Cycle(), 1);
    h.Click(ids::kSectionCycleBox);
    EXPECT_EQ(h.Wave().Cycle(), 0);
}

// Play stops the CD before the wave output starts. The focus follows the useful button: Stop while
// playing, Play once stopped.
TEST(Commands, WavePlayStopsTheCdAndPlays) {
    Harness h;
    RecordFor(h, 1500);
    h.Click(ids::kCdPlay);
    h.Click(ids::kWavePlay);
    EXPECT_TRUE(h.Cd().NotPlaying());
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing);
    EXPECT_EQ(h.Focused(), ids::kWaveStop);
    h.Click(ids::kWaveStop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Focused(), ids::kWavePlay);
}

TEST(Commands, WaveStopWhileIdleDoesNothing) {
    Harness h;
    h.Click(ids::kCdEject);
    // Sent as a bare command, since Stop is disabled while idle. The focus was put on Eject first,
    // so that any move would show.
    h.Command(ids::kWaveStop);
    EXPECT_EQ(h.Focused(), ids::kCdEject);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
}

// Rec has started the CD as well, so ending the recording by wave Stop must stop both.
TEST(Commands, WaveStopWhileRecordingEndsItAndStopsTheCd) {
    Harness h;
    h.Click(ids::kWaveRec);
    h.Advance(1000);
    h.Click(ids::kWaveStop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().NotPlaying());
}

// Three seconds of play come first, so a Rec that carried on from there, instead of going back to
// 0:10, would not read 10 or 11 seconds afterwards.
TEST(Commands, RecRecordsFromTheCycleStart) {
    Harness h;
    h.Select(ids::kTrackList, 1);
    h.Advance(1100);  // the poll makes track 2 current: typed times belong to it
    h.Type(ids::kCycleStartField, "0:10");
    h.Enter(ids::kCycleStartField);
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kCdPlay);
    h.Advance(3000);
    h.Click(ids::kWaveRec);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Recording);
    EXPECT_EQ(h.Focused(), ids::kWaveStop);
    h.Advance(1100);
    EXPECT_EQ(platform::TmsfTrack(h.Cd().Position()), 2u);
    EXPECT_EQ(platform::TmsfMinute(h.Cd().Position()), 0u);
    EXPECT_GE(platform::TmsfSecond(h.Cd().Position()), 10u);  // polled 0 to 1.1 s after Rec
    EXPECT_LE(platform::TmsfSecond(h.Cd().Position()), 11u);
}

// The first Drop resumes the paused CD and records, the second ends the recording and pauses
// again. Two seconds advance the disc by 88200 frames, give or take 4410, and give file 0 a length
// of 44100, give or take 2205. Rec differs in starting from the cycle's start.
TEST(Commands, DropRecordsFromWhereThePausedCdStandsAndPausesItAgain) {
    Harness h;
    h.Click(ids::kCdPlay);
    h.Advance(4000);
    h.Click(ids::kCdPause);
    const uint64_t pausedAt = h.Disc().PositionFrame();
    h.Click(ids::kWaveDrop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Recording);
    EXPECT_FALSE(h.Cd().NotPlaying());
    EXPECT_EQ(h.Focused(), ids::kWaveDrop);
    h.Advance(2000);
    h.Click(ids::kWaveDrop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().Paused());
    EXPECT_NEAR(static_cast<double>(h.Disc().PositionFrame() - pausedAt), 2.0 * 44100, 0.1 * 44100);
    h.Advance(50);
    EXPECT_NEAR(h.Wave().File(0).length, 2.0 * 22050, 0.1 * 22050);
}

// Octave down plays file 0, the recording itself, at half speed; real pitch plays file 1, the
// converted one. The section's end must follow the length of the file played, and its field the
// time that file takes, so going back restores the text read at the start.
TEST(Commands, WaveTypeItemsSetTheMarksAndTheSection) {
    Harness h;
    RecordFor(h, 2000);
    const std::string realEnd = h.Text(ids::kSectionEndField);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
    EXPECT_EQ(h.Wave().PlayedFileIndex(), 0);
    EXPECT_TRUE(h.MenuChecked(ids::kMenuOctaveDown));
    EXPECT_FALSE(h.MenuChecked(ids::kMenuRealPitch));
    EXPECT_EQ(h.Wave().SectionEnd(), h.Wave().File(0).length);
    EXPECT_EQ(h.Text(ids::kSectionEndField), "00:04");  // two seconds played at half speed
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuRealPitch));
    EXPECT_EQ(h.Wave().PlayedFileIndex(), 1);
    EXPECT_FALSE(h.MenuChecked(ids::kMenuOctaveDown));
    EXPECT_TRUE(h.MenuChecked(ids::kMenuRealPitch));
    EXPECT_EQ(h.Wave().SectionEnd(), h.Wave().File(1).length);
    EXPECT_EQ(h.Text(ids::kSectionEndField), realEnd);
}

// With nothing recorded, each item shows the message once and no file is asked for by the test.
TEST(Commands, SaveItemsChooseTheFileToSave) {
    Harness h;
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_EQ(h.Messages(), (std::vector<std::string>{"No recorded wave data to save!",
                                                      "No recorded wave data to save!"}));
}

TEST(Commands, HelpItemsOpenTheHelpFileAndTheViewersHelp) {
    Harness h;
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuHelpIndex));
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuUsingHelp));
    const auto& calls = h.Ui().HelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, platform::headless::HeadlessWindowSystem::HelpCall::Contents);
    EXPECT_EQ(calls[0].file, shell::HelpPath());
    EXPECT_EQ(calls[1].kind, platform::headless::HeadlessWindowSystem::HelpCall::ViewerHelp);
    // Closing the program also tells the help viewer to quit, as the last help call made.
    h.Close();
    EXPECT_EQ(h.Ui().HelpCalls().back().kind, platform::headless::HeadlessWindowSystem::HelpCall::Quit);
}

// Eject is clicked first so that the focus has somewhere to move from. The first 13 characters are
// the name, the version and the line break; three breaks in all make four lines.
TEST(Commands, AboutShowsTheVersionAndGivesTheFocusToCdPlay) {
    Harness h;
    h.Click(ids::kCdEject);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuAbout));
    const auto* box = h.Ui().LastMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text.substr(0, 13), "Lentaro 1.01\n");
    EXPECT_EQ(std::count(box->text.begin(), box->text.end(), '\n'), 3);
    EXPECT_NE(box->text.find("GNU GPL, version 3 or later"), std::string::npos) << "the licence is named";
    EXPECT_EQ(box->caption, "Lentaro");
    EXPECT_EQ(box->owner, h.Main());
    EXPECT_EQ(box->icon, platform::MessageIcon::None);
    EXPECT_EQ(h.Focused(), ids::kCdPlay);
}

// The About box hands the focus to CD Play, which is disabled during play, so it passes on to
// Pause. The second half needs a longer search, past Pause and Stop.
TEST(Commands, AFocusMoveToADisabledControlGoesToTheNextEnabledOne) {
    Harness h;
    h.Click(ids::kCdPlay);  // CD Play is now disabled
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuAbout));
    EXPECT_EQ(h.Focused(), ids::kCdPause);
    // Play with no disc: Pause and Stop stay disabled, Eject is next.
    h.Click(ids::kCdStop);
    h.Disc().RemoveDisc();
    // Gives the poll time to notice that the disc is gone before Play is tried.
    h.Advance(1000);
    h.Click(ids::kCdPlay);
    EXPECT_EQ(h.Focused(), ids::kCdEject);
}

// Takes the controls through idle, recording, recorded, playing and stopped. Drop stays enabled
// while recording because a second Drop ends it, but is disabled during playback.
TEST(ControlStates, FollowTheWaveState) {
    Harness h;
    struct Expect {
        bool play, stop, rec, drop, menus;
        int focus;
    };
    auto check = [&](const char* when, Expect e) {
        EXPECT_EQ(h.IsEnabled(ids::kWavePlay), e.play) << when;
        EXPECT_EQ(h.IsEnabled(ids::kWaveStop), e.stop) << when;
        EXPECT_EQ(h.IsEnabled(ids::kWaveRec), e.rec) << when;
        EXPECT_EQ(h.IsEnabled(ids::kWaveDrop), e.drop) << when;
        // These would change settings or files in use, so they are enabled exactly when the wave
        // side is idle.
        for (int id : {ids::kMenuSaveUnconverted, ids::kMenuSaveConverted, ids::kMenuWaveSettings,
                       ids::kMenuOctaveDown, ids::kMenuRealPitch})
            EXPECT_EQ(h.MenuEnabled(id), e.menus) << when << " " << id;
        for (int id : {ids::kMenuExit, ids::kMenuCdSettings, ids::kMenuHelpIndex, ids::kMenuUsingHelp, ids::kMenuAbout})
            EXPECT_TRUE(h.MenuEnabled(id)) << when << " " << id;
        // This loop and those over the section fields walk a range of ids, so they depend on the
        // ids being consecutive. Renumbering the controls changes what is checked.
        for (int id = ids::kCdEject; id <= ids::kCycleEndField; ++id) EXPECT_TRUE(h.IsEnabled(id)) << when << " " << id;
        EXPECT_EQ(h.Focused(), e.focus) << when;
    };
    for (int id = ids::kSectionStartField; id <= ids::kSectionEndField; ++id) EXPECT_FALSE(h.IsEnabled(id));
    check("idle, nothing recorded", {false, false, true, true, true, ids::kCdPlay});
    h.Click(ids::kWaveRec);
    check("recording", {false, true, false, true, false, ids::kWaveStop});
    h.Advance(1000);
    h.Click(ids::kWaveStop);
    // The end of a recording reaches the controls with a later update, hence the wait. Stopping a
    // playback below needs none.
    h.Advance(50);
    check("idle, recorded", {true, false, true, true, true, ids::kWavePlay});
    for (int id = ids::kSectionStartField; id <= ids::kSectionEndField; ++id) EXPECT_TRUE(h.IsEnabled(id));
    h.Click(ids::kWavePlay);
    check("playing", {false, true, false, false, false, ids::kWaveStop});
    h.Click(ids::kWaveStop);
    check("stopped", {true, false, true, true, true, ids::kWavePlay});
    for (int id = ids::kSectionStartField; id <= ids::kSectionEndField; ++id) EXPECT_TRUE(h.IsEnabled(id));
}

// Play depends on the length of the file that the wave type selects. File 1 still holds data, so
// emptying file 0 has no effect until the type is switched and UpdateWaveControls looks again.
TEST(ControlStates, WavePlayFollowsTheFileOfTheWaveTypeAtTheNextUpdateOnly) {
    Harness h;
    RecordFor(h, 1000);
    ASSERT_TRUE(h.IsEnabled(ids::kWavePlay));
    wave::WavePlayerTestAccess(h.Session().WaveEngine()).files[0].length = 0;  // as if the recording file were empty
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuOctaveDown));
    EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));  // no update on a change of wave type
    shell::UpdateWaveControls(h.Session(), h.Main());
    EXPECT_FALSE(h.IsEnabled(ids::kWavePlay));
    EXPECT_EQ(h.Focused(), ids::kWaveRec);  // wave Play is disabled: the next enabled one
}

// Sets the cycle to end at 0:03 and never clicks Stop. The end is noticed by polling, so the
// recording runs on slightly past the mark.
TEST(ControlStates, TheCycleEndStopsTheRecordingAndTheCd) {
    Harness h;
    h.Select(ids::kTrackList, 1);
    h.Advance(1100);
    h.Type(ids::kCycleEndField, "0:03");
    h.Enter(ids::kCycleEndField);
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kWaveRec);
    h.Advance(6000);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().NotPlaying());
    EXPECT_FALSE(h.Disc().IsPlaying());
    // Stopped at the first poll past 0:03, so three to four seconds.
    EXPECT_GE(h.Wave().File(0).length, 3u * 22050);
    // The upper bound is 110250. A recording still running through the whole 6 s would reach about
    // 132300 and fail.
    EXPECT_LE(h.Wave().File(0).length, 5u * 22050);
}

// A first recording of 1 s gives a length to compare with. Rec and Drop then arrive while the
// second, of 3 s, is being converted. No device may be left open and no message shown, and the
// longer file 1 proves that the conversion still finished.
TEST(ControlStates, CommandsThatWouldStartAudioAreRefusedDuringTheConversion) {
    Harness h;
    RecordFor(h, 1000);
    const uint32_t firstLength = h.Wave().File(1).length;
    h.Click(ids::kWaveRec);
    h.Advance(3000);
    h.DuringConversion([&] {
        // (Play may start the converted file as it grows: see the growing playback tests.)
        for (int id : {ids::kWaveRec, ids::kWaveDrop}) h.Command(id);
    });
    h.Click(ids::kWaveStop);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().NotPlaying());  // Rec did not start the CD again either
    EXPECT_EQ(h.Devices().OpenInputs(), 0);
    EXPECT_EQ(h.Devices().OpenOutputs(), 0);
    EXPECT_GT(h.Wave().File(1).length, firstLength);
    EXPECT_TRUE(h.Messages().empty());
}

}  // namespace
