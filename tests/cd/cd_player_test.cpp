// SPDX-License-Identifier: GPL-3.0-or-later
// Device control and the CD pane, on the demo disc and synthetic discs.
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/cd/cd_fixture.h"

using platform::PackTmsf;

namespace {

// Runs a CDPlayer against a simulated drive on virtual time and compares what the window shows
// (status, position, track list, cycle fields, buttons) with where the drive really stands. A test
// first calls Start, which builds drive, window and player in that order, then acts through the
// player or the window's controls. Time stands still until the test moves it: NextTick goes to the
// next whole second, where the CD timer runs the player's Tick. Inserted discs and cycle returns
// are noticed at a tick, so their checks follow one. Expected drive seconds are sums of track
// lengths; the demo disc has 45, 60, 30, 80 and 25 s.
class CdPlayerTest : public CdFixture {};

// No tick runs here: the constructor alone must open the drive, read the disc, fill the list and
// make the first track the cycle.
TEST_F(CdPlayerTest, DemoDiscIsReadAtConstruction) {
    Start();
    EXPECT_EQ(Status(), "Disk OK!");
    EXPECT_EQ(ui->ListItems(window, ids::kTrackList),
              (std::vector<std::string>{"Track 01  [00:45]", "Track 02  [01:00]", "Track 03  [00:30]",
                                        "Track 04  [01:20]", "Track 05  [00:25]"}));
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 0);
    EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "00:00");
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "00:45");  // the whole track
    EXPECT_EQ(ui->EditLimit(window, ids::kCycleStartField), 7);  // "mm:ss.t"
    EXPECT_EQ(ui->EditLimit(window, ids::kCycleEndField), 7);
    EXPECT_TRUE(Enabled(ids::kCdPlay));
    EXPECT_FALSE(Enabled(ids::kCdPause));
    EXPECT_FALSE(Enabled(ids::kCdStop));
}

// The "x" and the selection of row 3 are planted marks. A tick at an unchanged position must leave
// them alone, which shows that it compares before writing and so does not undo a user's choice in
// the list every second.
TEST_F(CdPlayerTest, TickWritesTheDisplayAndListOnlyOnChange) {
    Start();
    EXPECT_EQ(NextTick(), "Trk 1  [00:00.0]");
    ui->SetText(window, ids::kPositionDisplay, "x");
    ui->ListSelect(window, ids::kTrackList, 3);
    NextTick();
    EXPECT_EQ(Display(), "x");
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 3);
    // Both the position and the track change now, so the next tick has to replace both marks.
    // Track 2 is row 1, as the list counts from 0.
    cd->SeekTo(PackTmsf(2, 0, 7, 0));
    EXPECT_EQ(NextTick(), "Trk 2  [00:07.0]");
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 1);
}

TEST_F(CdPlayerTest, EachTrackBecomesTheCycle) {
    // Lengths as on the demo disc, then a track of exactly 4:00: each cycle ends
    // at its track's end.
    Start(Synthetic({45, 60, 30, 240}));
    const char* ends[] = {"00:45", "01:00", "00:30", "04:00"};
    EXPECT_EQ(ui->ListItems(window, ids::kTrackList)[3], "Track 04  [04:00]");
    for (int track = 1; track <= 4; ++track) {
        cd->ShowTrackInCycleFields(track);
        EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "00:00") << track;
        EXPECT_EQ(ui->Text(window, ids::kCycleEndField), ends[track - 1]) << track;
        EXPECT_EQ(cd->CycleStart(), PackTmsf(track, 0, 0, 0));
        // The packed time carries its track, so the end must name the same track as the start, not
        // the following one at 0:00, even where the cycle takes in the full length.
        EXPECT_EQ(platform::TmsfTrack(cd->CycleEnd()), static_cast<uint32_t>(track));
    }
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(4, 4, 0, 0));
    // A track with no known length: the end stays at its start, not at -1:59.
    cd->ShowTrackInCycleFields(9);
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "00:00");
    // The unknown track number is still kept in the packed time; just the length counts as zero.
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(9, 0, 0, 0));
}

// The wording tells the two paths apart: the constructor reports "No Disk!", later ticks report
// "No Disk".
TEST_F(CdPlayerTest, NoDiscThenInsertedDisc) {
    Start(nullptr, /*empty=*/true);
    EXPECT_EQ(Status(), "No Disk!");
    EXPECT_TRUE(Enabled(ids::kCdPlay));
    EXPECT_FALSE(Enabled(ids::kCdPause));
    EXPECT_FALSE(Enabled(ids::kCdStop));
    ui->SetText(window, ids::kPositionDisplay, "unchanged");
    for (int i = 0; i < 3; ++i) {
        NextTick();
        EXPECT_EQ(Status(), "No Disk");
    }
    EXPECT_EQ(Display(), "unchanged");  // the display is not cleared without a disc

    // Inserting a disc tells the player nothing; the next tick finds it and rebuilds list and
    // cycle. 205 s reads as 3:25 and 100 s as 1:40.
    drive->InsertDisc(Synthetic({205, 100}));
    NextTick();
    EXPECT_EQ(Status(), "Disk OK!");
    EXPECT_EQ(ui->ListItems(window, ids::kTrackList),
              (std::vector<std::string>{"Track 01  [03:25]", "Track 02  [01:40]"}));
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 0, 0));
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(1, 3, 25, 0));
    EXPECT_EQ(Display(), "Trk 1  [00:00.0]");
    NextTick();
    EXPECT_EQ(Status(), "Disk OK!");
}

TEST_F(CdPlayerTest, DriveHeldElsewhereOpensOnceFree) {
    // The hold is set in the callback that runs before the player is built, so its very first
    // attempt to open already fails.
    Start(nullptr, false, [](platform::disc::DiscPlayer& d) { d.SetHeldElsewhere(true); });
    EXPECT_EQ(Status(), "The device is already open");
    EXPECT_FALSE(cd->DeviceOpen());
    EXPECT_EQ(cd->DeviceId(), cd::kNoCdDevice);
    NextTick();
    NextTick();
    EXPECT_EQ(Status(), "The device is already open");
    EXPECT_TRUE(ui->ListItems(window, ids::kTrackList).empty());

    // Ticks keep trying to open the device. Once it is free, a single tick opens it, reads the
    // disc and writes the position, with no second tick needed in between.
    drive->SetHeldElsewhere(false);
    NextTick();
    EXPECT_TRUE(cd->DeviceOpen());
    EXPECT_EQ(Status(), "Disk OK!");
    EXPECT_EQ(ui->ListCount(window, ids::kTrackList), 5);
    EXPECT_EQ(Display(), "Trk 1  [00:00.0]");
}

TEST_F(CdPlayerTest, OpenErrorTexts) {
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {platform::kCdErrorCannotLoadDriver, "MCIERR_CANNOT_LOAD_DRIVER"},
        {platform::kCdErrorDeviceOpen, "MCIERR_DEVICE_OPEN"},
        {platform::kCdErrorDuplicateAlias, "MCIERR_DUPLICATE_ALIAS"},
        {platform::kCdErrorMustUseShareable, "The device is already open"},
        {platform::kCdErrorHardware, "Unknown open error"},
    };
    for (const auto& row : rows) {
        // The error is forced before the player exists, so it meets the constructor's open. The
        // last row stands for codes without a text of their own, which share one general message.
        Start(nullptr, false, [&](platform::disc::DiscPlayer& d) { d.ForceOpenError(row.code); });
        EXPECT_EQ(Status(), row.text) << row.code;
        // Commands go to no device: Play fails and changes nothing, the others
        // change their flags as if they had worked.
        EXPECT_FALSE(cd->Play());
        EXPECT_TRUE(cd->NotPlaying());
        EXPECT_TRUE(cd->PauseResume());
        EXPECT_TRUE(cd->Paused());
        EXPECT_TRUE(cd->Stop());
        EXPECT_FALSE(cd->Paused());
        cd->ScanForward();  // no device: nothing to wind
        NextTick();
        // Neither the commands above nor another failed attempt at the tick may replace the reason
        // shown.
        EXPECT_EQ(Status(), row.text) << row.code;
        // Start runs again for the next row, so the fixture is taken down by hand, the player
        // before the drive it uses. GoogleTest calls TearDown once more after the test and then
        // finds both already released.
        TearDown();
    }
}

// Between the polls the display follows the drive in tenths while it plays,
// and stays where it was once paused.
TEST_F(CdPlayerTest, PlayingPositionShowsTenthsBetweenThePolls) {
    Start();
    NextTick();
    ASSERT_TRUE(cd->Play());
    // Deliberately not a whole number of seconds: the last poll lies 340 ms back, so a display
    // written at the ticks alone would still show a whole second.
    ui->Advance(2340);
    cd->ShowPlayingPosition();
    const uint64_t frame = drive->PositionFrame();
    // Goes through CD frames, 75 to the second, and cuts down at both steps as the expected
    // display does. At 2.34 s the remainder is 14994 samples, which gives 25 frames and then 250 /
    // 75 = 3 tenths.
    const uint64_t tenth = frame % 44100 * 75 / 44100 * 10 / 75;
    // With zero tenths the comparison below would also pass for a display that shows whole
    // seconds.
    ASSERT_NE(tenth, 0u);
    EXPECT_EQ(Display(), "Trk 1  [00:0" + std::to_string(frame / 44100) + "." + std::to_string(tenth) + "]");
    cd->PauseResume();
    const std::string paused = Display();
    ui->Advance(300);
    cd->ShowPlayingPosition();
    EXPECT_EQ(Display(), paused);
}

TEST_F(CdPlayerTest, PauseThenPlayWithCycleContinuesFromPausedPlace) {
    Start();
    cd->ToggleCycle();
    ASSERT_TRUE(cd->Play());
    for (int i = 0; i < 5; ++i) NextTick();
    cd->PauseResume();
    EXPECT_TRUE(Enabled(ids::kCdPlay) && Enabled(ids::kCdPause) && Enabled(ids::kCdStop));
    ui->Advance(2000);
    EXPECT_EQ(DriveSecond(), 5u);
    ASSERT_TRUE(cd->Play());
    EXPECT_FALSE(cd->Paused());
    EXPECT_FALSE(Enabled(ids::kCdPlay));
    EXPECT_TRUE(Enabled(ids::kCdPause) && Enabled(ids::kCdStop));
    // Five seconds were played before the pause, and the two seconds spent paused do not count, so
    // one more gives 6. A restart at the cycle start, 0:00, would give 1.
    NextTick();
    EXPECT_EQ(DriveSecond(), 6u);  // not back at the cycle start
}

TEST_F(CdPlayerTest, StopLeavesTheDriveWhereTheNextPlayBegins) {
    Start();
    ASSERT_TRUE(cd->Play());
    NextTick();
    cd->PlayTrack(2);  // while playing: track 2 at once
    cd->ShowTrackInCycleFields(2);
    NextTick();
    NextTick();
    EXPECT_EQ(Display(), "Trk 2  [00:02.0]");

    cd->Stop();  // cycle off: the start of the current track
    EXPECT_FALSE(drive->IsPlaying());
    // Track 1 lasts 45 s, so second 45 of the disc is 0:00 of track 2.
    EXPECT_EQ(DriveSecond(), 45u);
    EXPECT_TRUE(Enabled(ids::kCdPlay));
    EXPECT_FALSE(Enabled(ids::kCdPause) || Enabled(ids::kCdStop));
    cd->Play();
    NextTick();
    EXPECT_EQ(Display(), "Trk 2  [00:01.0]");

    TypeAndEnter(ids::kCycleStartField, "0:10");  // cycle start 0:10 of track 2
    // Turning the cycle on changes where Stop leaves the drive: at the cycle start, 45 + 10 = 55
    // s, instead of the start of the track.
    cd->ToggleCycle();
    cd->Stop();
    EXPECT_EQ(DriveSecond(), 55u);
    cd->Play();
    NextTick();
    EXPECT_EQ(Display(), "Trk 2  [00:11.0]");
}

TEST_F(CdPlayerTest, EjectWhilePlayingThenCloseTheEmptyTray) {
    Start();
    cd->Play();
    NextTick();
    // The same call opens or closes the tray depending on what was last seen. Here a disc is
    // known, so it stops the drive and opens the door.
    EXPECT_TRUE(cd->Eject());
    EXPECT_TRUE(cd->DoorOpen());
    EXPECT_TRUE(cd->NotPlaying());
    EXPECT_FALSE(drive->IsPlaying());
    EXPECT_TRUE(Enabled(ids::kCdPlay));
    NextTick();
    EXPECT_EQ(Status(), "No Disk");
    EXPECT_EQ(ui->ListCount(window, ids::kTrackList), 5);  // the old disc's list stays

    // Set while the tray is empty, so that reading the disc again has something to keep. 30 of 75
    // frames are 0.4 s, hence "00:05.4" in the field below.
    cd->SetCycleEnds(PackTmsf(3, 0, 5, 30), PackTmsf(3, 0, 9, 0));
    EXPECT_TRUE(cd->Eject());  // the tray is still empty: this closes it
    EXPECT_FALSE(cd->DoorOpen());
    NextTick();
    EXPECT_EQ(Status(), "Disk OK!");
    // The same disc read again keeps the passage, in its track.
    EXPECT_EQ(cd->CycleStart(), PackTmsf(3, 0, 5, 30));
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(3, 0, 9, 0));
    EXPECT_EQ(ui->Text(window, ids::kCycleStartField), "00:05.4");
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "00:09");
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 2);
    EXPECT_TRUE(cd->Eject());  // a disc was seen: this opens the door again
    EXPECT_TRUE(cd->DoorOpen());
    // Another disc in its place starts from its first track.
    NextTick();
    // The first two tracks are as long as the demo disc's; the difference lies in the third track
    // and the track count. That must be enough to drop the kept passage.
    drive->InsertDisc(Synthetic({45, 60, 31}));
    NextTick();
    EXPECT_EQ(cd->CycleStart(), PackTmsf(1, 0, 0, 0));
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(1, 0, 45, 0));  // the whole track, to its end
}

TEST_F(CdPlayerTest, ChoosingTheTrackOfThePassageAgainKeepsIt) {
    Start();
    cd->SelectTrack(2);
    cd->SetCycleEnds(PackTmsf(2, 0, 10, 0), PackTmsf(2, 0, 20, 0));
    // Selecting the track that already holds the passage must not widen it to the whole track, or
    // the ends the user set would be lost.
    cd->SelectTrack(2);
    EXPECT_EQ(cd->CycleStart(), PackTmsf(2, 0, 10, 0));
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(2, 0, 20, 0));
    cd->SelectTrack(3);  // another track: its whole length
    EXPECT_EQ(cd->CycleStart(), PackTmsf(3, 0, 0, 0));
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(3, 0, 30, 0));
}

TEST_F(CdPlayerTest, DiscPlayingToItsEndKeepsTheButtons) {
    Start(Synthetic({2, 2}));
    cd->Play();
    // The disc lasts 4 s, so six ticks run well past its end. The drive stops by itself, but the
    // buttons stay as they were during play until Stop sets them back.
    for (int i = 0; i < 6; ++i) NextTick();
    EXPECT_TRUE(cd->NotPlaying());
    EXPECT_FALSE(Enabled(ids::kCdPlay));
    EXPECT_TRUE(Enabled(ids::kCdPause) && Enabled(ids::kCdStop));
    cd->Stop();
    EXPECT_TRUE(Enabled(ids::kCdPlay));
    EXPECT_FALSE(Enabled(ids::kCdPause) || Enabled(ids::kCdStop));
}

TEST_F(CdPlayerTest, DestructionStopsAndClosesTheDevice) {
    Start();
    cd->Play();
    NextTick();
    // The player is destroyed early while the fixture still owns the drive, so the drive can be
    // asked what the destructor did to it.
    cd.reset();
    EXPECT_FALSE(drive->IsPlaying());
    EXPECT_FALSE(drive->IsOpen());
}

TEST_F(CdPlayerTest, CycleReturnsAtTheFirstTickAtOrPastItsEnd) {
    Start();
    TypeAndEnter(ids::kCycleStartField, "0:02");
    TypeAndEnter(ids::kCycleEndField, "0:05");
    ASSERT_EQ(cd->CycleStart(), PackTmsf(1, 0, 2, 0));
    ASSERT_EQ(cd->CycleEnd(), PackTmsf(1, 0, 5, 0));
    cd->ToggleCycle();
    cd->Play();
    std::vector<std::string> shown;
    // Play starts at 0:02, so the ticks find 0:03, 0:04 and 0:05. The last one has reached the
    // end: the drive goes back and the same tick already shows 0:02, which makes a round of three
    // ticks.
    for (int i = 0; i < 6; ++i) shown.push_back(NextTick());
    EXPECT_EQ(shown, (std::vector<std::string>{"Trk 1  [00:03.0]", "Trk 1  [00:04.0]", "Trk 1  [00:02.0]",
                                               "Trk 1  [00:03.0]", "Trk 1  [00:04.0]", "Trk 1  [00:02.0]"}));
    EXPECT_TRUE(drive->IsPlaying());

    // Paused, nothing returns, whatever the position.
    cd->PauseResume();
    // 0:30 lies far past the cycle end at 0:05, so a tick that ignored the pause would jump back
    // to 0:02.
    cd->SeekTo(PackTmsf(1, 0, 30, 0));
    NextTick();
    EXPECT_EQ(Display(), "Trk 1  [00:30.0]");
}

TEST_F(CdPlayerTest, CycleEndDuringARecordingStopsTheDriveThereInsteadOfLooping) {
    Start();
    cd->SetCycleEnds(PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 4, 0));
    cd->ToggleCycle();
    // Makes the drive itself halt at the end frame, so the recording's end does not depend on when
    // the next tick comes.
    cd->StopAtCycleEnd(true);
    cd->Play();
    // The hook as the shell installs it: a running recording ends, with the CD.
    bool recording = true;
    uint64_t stoppedAt = 0;
    onCycleEnd = [&] {
        // False means nobody handled the cycle end, and the player loops as usual; true means the
        // hook has dealt with it.
        if (!recording) return false;
        recording = false;
        // Read before Stop, which moves the drive back to the cycle start and would lose the place
        // where it halted.
        stoppedAt = drive->PositionFrame();
        cd->Stop();
        return true;
    };
    NextTick();
    NextTick();
    EXPECT_FALSE(recording);
    EXPECT_EQ(stoppedAt, 4u * 44100);  // the drive stopped there, to the frame
    EXPECT_TRUE(cd->NotPlaying());
    EXPECT_EQ(DriveSecond(), 2u);  // stopped at the cycle start
    NextTick();
    EXPECT_EQ(Display(), "Trk 1  [00:02.0]");

    // Without a recording the drive loops the cycle again.
    cd->StopAtCycleEnd(false);
    // Play starts at 0:02 again; the ticks find 0:03, then 0:04 with the return to 0:02, then
    // 0:03. The drive is therefore still playing short of the end.
    cd->Play();
    NextTick();
    NextTick();
    NextTick();
    EXPECT_TRUE(drive->IsPlaying());
    EXPECT_LT(drive->PositionFrame(), 4u * 44100);
}

TEST_F(CdPlayerTest, PassageSpanningTracksReturnsAtEveryTick) {
    Start();
    cd->SetCycleEnds(PackTmsf(1, 0, 40, 0), PackTmsf(2, 0, 5, 0));
    cd->ToggleCycle();
    cd->Play();
    // At each tick the drive is about a second past 0:40, still in track 1 while the end lies in
    // track 2, and it is sent back. Playback thus does not reach track 2.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(NextTick(), "Trk 1  [00:40.0]") << i;
    EXPECT_LT(DriveSecond(), 42u);
}

TEST_F(CdPlayerTest, PassageEndingBeforeItsStartPlaysIntoTheNextTrack) {
    Start(Synthetic({12, 30}));
    // Being past 0:05 does not count as the end here, since the start is later still. The ticks
    // show 0:09, 0:10 and 0:11; the fourth finds second 12, the start of track 2, and returns to
    // 0:08.
    cd->SetCycleEnds(PackTmsf(1, 0, 8, 0), PackTmsf(1, 0, 5, 0));
    cd->ToggleCycle();
    cd->Play();
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(NextTick());
    EXPECT_EQ(shown, (std::vector<std::string>{"Trk 1  [00:09.0]", "Trk 1  [00:10.0]", "Trk 1  [00:11.0]",
                                               "Trk 1  [00:08.0]", "Trk 1  [00:09.0]"}));
}

TEST_F(CdPlayerTest, ForwAtTheLastTrackStopsAtItsLength) {
    Start();
    cd->SeekTo(PackTmsf(5, 0, 20, 0));
    NextTick();
    // Five seconds of the track are left, and scan steps come faster than one a second, so the
    // hold would run past the disc's end if the track length did not stop it.
    ui->Hold(window, ids::kCdForw, 4000);
    EXPECT_EQ(Display(), "Trk 5  [00:25.0]");
    EXPECT_EQ(cd->CurrentTrack(), 5);
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 4);
}

TEST_F(CdPlayerTest, ForwAcrossATrackEndPlaysOnFromTheShownPlace) {
    Start(Synthetic({239, 60}));
    NextTick();
    cd->SeekTo(PackTmsf(1, 3, 56, 0));
    cd->Play();
    // At the next second the scan starts from 3:57: 3:58, 3:59, then track 2.
    ui->Hold(window, ids::kCdForw, 1700);
    EXPECT_EQ(Display(), "Trk 2  [00:01.0]");
    EXPECT_EQ(cd->CurrentTrack(), 2);
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 1);
    EXPECT_TRUE(drive->IsPlaying());
    EXPECT_FALSE(cd->NotPlaying());
    // The 239 s of track 1 plus the one shown in track 2: the drive must have followed the
    // display, not just the text have changed.
    EXPECT_EQ(DriveSecond(), 240u);
}

TEST_F(CdPlayerTest, RewStaysAtTheStartOfTrackOne) {
    Start();
    NextTick();
    // There is no earlier track to go back to, so further steps must stay at zero and must not
    // start the drive.
    ui->Hold(window, ids::kCdRew, 3000);
    EXPECT_EQ(Display(), "Trk 1  [00:00.0]");
    EXPECT_EQ(cd->CurrentTrack(), 1);
    EXPECT_EQ(DriveSecond(), 0u);
    EXPECT_FALSE(drive->IsPlaying());
}

TEST_F(CdPlayerTest, RewAcrossATrackStartContinuesAtThePreviousLength) {
    Start();
    cd->SeekTo(PackTmsf(5, 0, 2, 0));
    NextTick();
    // Four steps: 0:01, 0:00, then track 4 at its length 1:20, then 1:19.
    ui->Hold(window, ids::kCdRew, 1700);
    EXPECT_EQ(Display(), "Trk 4  [01:19.0]");
    EXPECT_EQ(cd->CurrentTrack(), 4);
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), 3);
    EXPECT_FALSE(drive->IsPlaying());  // stopped before, stopped after
    // Tracks 1 to 3 take 135 s and 1:19 is 79 s, so the drive stands at second 214.
    EXPECT_EQ(DriveSecond(), 45u + 60 + 30 + 79);
}

TEST_F(CdPlayerTest, SixtyTrackDiscListsFortyNine) {
    Start(Synthetic(std::vector<uint32_t>(60, 10)));
    EXPECT_EQ(cd->TrackCount(), 60);
    // The list stops at 49 entries while TrackCount still reports 60, so a list row count must not
    // be used as the number of tracks.
    ASSERT_EQ(ui->ListCount(window, ids::kTrackList), 49);
    EXPECT_EQ(ui->ListItems(window, ids::kTrackList)[48], "Track 49  [00:10]");

    // A track above 49 has no entry to select; its times are bound by the disc.
    cd->SeekTo(PackTmsf(52, 0, 3, 0));
    NextTick();
    EXPECT_EQ(Display(), "Trk 52  [00:03.0]");
    EXPECT_EQ(ui->ListSelectedIndex(window, ids::kTrackList), -1);
    // The commit applies to the current track, 52. Sixty tracks of 10 s make 600 s, so 12:00 is
    // cut to 10:00, the length of the disc, and not to the 10 s of the track.
    TypeAndEnter(ids::kCycleEndField, "12:00");
    EXPECT_EQ(ui->Text(window, ids::kCycleEndField), "10:00");
    EXPECT_EQ(cd->CycleEnd(), PackTmsf(52, 10, 0, 0));
}

}  // namespace
