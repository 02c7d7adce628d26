#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "platform/cd_audio.h"
#include "shell/help.h"
#include "shell/wave_controls.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::kListSelectionConfirmed;

TEST(Commands, CdPlayMovesTheFocusByFocusOnStop) {
    for (const char* value : {"0", "1", "5"}) {
        Harness h(Harness::WithSettings(std::string("[CD Settings]\nFocus On Stop=") + value + "\n"));
        h.Click(201);
        EXPECT_FALSE(h.Cd().notPlaying);
        EXPECT_EQ(h.Focused(), value[0] == '0' ? 202 : 203) << value;
    }
}

TEST(Commands, PauseThenResumeMoveTheFocusToPlayThenPause) {
    Harness h;
    h.Click(201);
    h.Click(202);
    EXPECT_TRUE(h.Cd().paused);
    EXPECT_EQ(h.Focused(), 201);
    h.Click(202);
    EXPECT_FALSE(h.Cd().paused);
    EXPECT_FALSE(h.Cd().notPlaying);
    EXPECT_EQ(h.Focused(), 202);
}

TEST(Commands, CdStopEndsARecordingFirst) {
    Harness h;
    h.Click(213);
    h.Advance(1000);
    h.Click(203);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_TRUE(h.Cd().notPlaying);
    h.Advance(50);
    EXPECT_GT(h.Wave().files[0].length, 0u);
    // CD Play had the focus until the finished recording's update took it on.
    EXPECT_TRUE(h.IsEnabled(211));
    EXPECT_EQ(h.Focused(), 211);
}

TEST(Commands, EjectOpensThenClosesTheDoor) {
    Harness h;
    h.Click(204);
    EXPECT_TRUE(h.Cd().doorOpen);
    EXPECT_EQ(h.Focused(), 204);
    h.Click(204);
    EXPECT_FALSE(h.Cd().doorOpen);
}

TEST(Commands, RewAndForwWindOnlyWhenHeldPastATickOfTheScanTimer) {
    Harness h;
    h.Click(201);
    h.Advance(200);  // the timers now tick at 1000, 2000, ...
    const uint64_t start = h.Disc().PositionFrame();
    h.Hold(206, 300);  // released before the next tick
    h.Advance(500);
    const uint64_t quick = h.Disc().PositionFrame() - start;
    EXPECT_LT(quick, 44100u);  // just played on, 0.8 s
    h.Hold(206, 2500);
    const uint64_t held = h.Disc().PositionFrame() - start - quick;
    EXPECT_GT(held, 5u * 44100u);  // wound, well beyond the 2.5 s played
}

TEST(Commands, TrackSelectionWhileStoppedSeeksAndShowsTheWholeTrack) {
    Harness h;
    h.Select(207, 2);
    EXPECT_TRUE(h.Cd().notPlaying);
    EXPECT_EQ(h.Cd().listTrack, 3);
    EXPECT_EQ(h.Cd().cycleStart, platform::PackTmsf(3, 0, 0, 0));
    EXPECT_EQ(h.Text(208), "00:00");
    EXPECT_EQ(h.Text(210), "00:29");
    h.Click(201);
    h.Advance(1100);
    EXPECT_EQ(h.Cd().currentTrack, 3);
}

TEST(Commands, TrackSelectionWhilePlayingStartsThatTrack) {
    Harness h;
    h.Click(201);
    h.Advance(1500);
    h.Select(207, 1);
    EXPECT_FALSE(h.Cd().notPlaying);
    h.Advance(1100);
    EXPECT_EQ(h.Cd().currentTrack, 2);
    EXPECT_EQ(h.Text(210), "00:59");
}

TEST(Commands, TrackSelectionWhilePausedLeavesTheCdStopped) {
    Harness h;
    h.Click(201);
    h.Click(202);
    h.Select(207, 3);
    EXPECT_FALSE(h.Cd().paused);
    EXPECT_TRUE(h.Cd().notPlaying);
    EXPECT_TRUE(h.IsEnabled(201));
    EXPECT_FALSE(h.Disc().IsPlaying());
    EXPECT_EQ(h.Cd().listTrack, 4);
}

TEST(Commands, AreRecognisedOnlyWithTheirNotificationCode) {
    Harness h;
    h.Command(201, 1);
    EXPECT_TRUE(h.Cd().notPlaying);
    h.Ui().ListSelect(h.Main(), 207, 2);
    h.Command(207, 0);
    EXPECT_EQ(h.Cd().listTrack, 1);
    h.Command(207, kListSelectionConfirmed);
    EXPECT_EQ(h.Cd().listTrack, 3);
    h.Command(201, 0);
    EXPECT_FALSE(h.Cd().notPlaying);
}

TEST(Commands, CycleCheckBoxesToggleTheirCycles) {
    Harness h;
    h.Click(209);
    EXPECT_TRUE(h.Cd().cycleOn);
    h.Click(209);
    EXPECT_FALSE(h.Cd().cycleOn);
    RecordFor(h, 1000);
    h.Click(216);
    EXPECT_EQ(h.Wave().cycle, 1);
    h.Click(216);
    EXPECT_EQ(h.Wave().cycle, 0);
}

TEST(Commands, WavePlayStopsTheCdAndPlays) {
    Harness h;
    RecordFor(h, 1500);
    h.Click(201);
    h.Click(211);
    EXPECT_TRUE(h.Cd().notPlaying);
    EXPECT_EQ(h.Wave().state, Playing);
    EXPECT_EQ(h.Focused(), 212);
    h.Click(212);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_EQ(h.Focused(), 211);
}

TEST(Commands, WaveStopWhileIdleDoesNothing) {
    Harness h;
    h.Click(204);
    h.Command(212);
    EXPECT_EQ(h.Focused(), 204);
    EXPECT_EQ(h.Wave().state, Idle);
}

TEST(Commands, WaveStopWhileRecordingEndsItAndStopsTheCd) {
    Harness h;
    h.Click(213);
    h.Advance(1000);
    h.Click(212);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_TRUE(h.Cd().notPlaying);
}

TEST(Commands, RecRecordsFromTheCycleStart) {
    Harness h;
    h.Select(207, 1);
    h.Advance(1100);  // the poll makes track 2 current: typed times belong to it
    h.Type(208, "0:10");
    h.Enter(208);
    h.Click(209);
    h.Click(201);
    h.Advance(3000);
    h.Click(213);
    EXPECT_EQ(h.Wave().state, Recording);
    EXPECT_EQ(h.Focused(), 212);
    h.Advance(1100);
    EXPECT_EQ(platform::TmsfTrack(h.Cd().position), 2u);
    EXPECT_EQ(platform::TmsfMinute(h.Cd().position), 0u);
    EXPECT_GE(platform::TmsfSecond(h.Cd().position), 10u);  // polled 0 to 1.1 s after Rec
    EXPECT_LE(platform::TmsfSecond(h.Cd().position), 11u);
}

TEST(Commands, DropRecordsFromWhereThePausedCdStandsAndPausesItAgain) {
    Harness h;
    h.Click(201);
    h.Advance(4000);
    h.Click(202);
    const uint64_t pausedAt = h.Disc().PositionFrame();
    h.Click(214);
    EXPECT_EQ(h.Wave().state, Recording);
    EXPECT_FALSE(h.Cd().notPlaying);
    EXPECT_EQ(h.Focused(), 214);
    h.Advance(2000);
    h.Click(214);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_TRUE(h.Cd().paused);
    EXPECT_NEAR(static_cast<double>(h.Disc().PositionFrame() - pausedAt), 2.0 * 44100, 0.1 * 44100);
    h.Advance(50);
    EXPECT_NEAR(h.Wave().files[0].length, 2.0 * 22050, 0.1 * 22050);
}

TEST(Commands, WaveTypeItemsSetTheMarksAndTheSection) {
    Harness h;
    RecordFor(h, 2000);
    const std::string realEnd = h.Text(217);
    ASSERT_TRUE(h.ChooseMenu(161));
    EXPECT_EQ(h.Wave().playFile, 0);
    EXPECT_TRUE(h.MenuChecked(161));
    EXPECT_FALSE(h.MenuChecked(162));
    EXPECT_EQ(h.Wave().sectionEnd, h.Wave().files[0].length);
    EXPECT_EQ(h.Text(217), "00:04");  // two seconds played at half speed
    ASSERT_TRUE(h.ChooseMenu(162));
    EXPECT_EQ(h.Wave().playFile, 1);
    EXPECT_FALSE(h.MenuChecked(161));
    EXPECT_TRUE(h.MenuChecked(162));
    EXPECT_EQ(h.Wave().sectionEnd, h.Wave().files[1].length);
    EXPECT_EQ(h.Text(217), realEnd);
}

TEST(Commands, SaveItemsChooseTheFileToSave) {
    Harness h;
    ASSERT_TRUE(h.ChooseMenu(130));
    EXPECT_EQ(h.Wave().saveFile, 0);
    ASSERT_TRUE(h.ChooseMenu(131));
    EXPECT_EQ(h.Wave().saveFile, 1);
    EXPECT_EQ(h.Messages(), (std::vector<std::string>{"No recorded wave data to save!",
                                                      "No recorded wave data to save!"}));
}

TEST(Commands, HelpItemsOpenTheHelpFileAndTheViewersHelp) {
    Harness h;
    ASSERT_TRUE(h.ChooseMenu(397));
    ASSERT_TRUE(h.ChooseMenu(399));
    const auto& calls = h.Ui().HelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, platform::headless::HeadlessWindowSystem::HelpCall::Contents);
    EXPECT_EQ(calls[0].file, HelpPath());
    EXPECT_EQ(calls[1].kind, platform::headless::HeadlessWindowSystem::HelpCall::ViewerHelp);
    h.Close();
    EXPECT_EQ(h.Ui().HelpCalls().back().kind, platform::headless::HeadlessWindowSystem::HelpCall::Quit);
}

TEST(Commands, AboutShowsTheVersionAndGivesTheFocusToCdPlay) {
    Harness h;
    h.Click(204);
    ASSERT_TRUE(h.ChooseMenu(400));
    const auto* box = h.Ui().LastMessage();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text.substr(0, 13), "Lentaro 1.01\n");
    EXPECT_EQ(std::count(box->text.begin(), box->text.end(), '\n'), 3);
    EXPECT_EQ(box->caption, "Lentaro");
    EXPECT_EQ(box->owner, h.Main());
    EXPECT_EQ(box->icon, platform::MessageIcon::None);
    EXPECT_EQ(h.Focused(), 201);
}

TEST(Commands, AFocusMoveToADisabledControlGoesToTheNextEnabledOne) {
    Harness h;
    h.Click(201);  // CD Play is now disabled
    ASSERT_TRUE(h.ChooseMenu(400));
    EXPECT_EQ(h.Focused(), 202);
    // Play with no disc: Pause and Stop stay disabled, Eject is next.
    h.Click(203);
    h.Disc().RemoveDisc();
    h.Advance(1000);
    h.Click(201);
    EXPECT_EQ(h.Focused(), 204);
}

TEST(ControlStates, FollowTheWaveState) {
    Harness h;
    struct Expect {
        bool play, stop, rec, drop, menus;
        int focus;
    };
    auto check = [&](const char* when, Expect e) {
        EXPECT_EQ(h.IsEnabled(211), e.play) << when;
        EXPECT_EQ(h.IsEnabled(212), e.stop) << when;
        EXPECT_EQ(h.IsEnabled(213), e.rec) << when;
        EXPECT_EQ(h.IsEnabled(214), e.drop) << when;
        for (int id : {130, 131, 160, 161, 162}) EXPECT_EQ(h.MenuEnabled(id), e.menus) << when << " " << id;
        for (int id : {150, 163, 397, 399, 400}) EXPECT_TRUE(h.MenuEnabled(id)) << when << " " << id;
        for (int id = 204; id <= 210; ++id) EXPECT_TRUE(h.IsEnabled(id)) << when << " " << id;
        EXPECT_EQ(h.Focused(), e.focus) << when;
    };
    for (int id = 215; id <= 217; ++id) EXPECT_FALSE(h.IsEnabled(id));
    check("idle, nothing recorded", {false, false, true, true, true, 201});
    h.Click(213);
    check("recording", {false, true, false, true, false, 212});
    h.Advance(1000);
    h.Click(212);
    h.Advance(50);
    check("idle, recorded", {true, false, true, true, true, 211});
    for (int id = 215; id <= 217; ++id) EXPECT_TRUE(h.IsEnabled(id));
    h.Click(211);
    check("playing", {false, true, false, false, false, 212});
    h.Click(212);
    check("stopped", {true, false, true, true, true, 211});
    for (int id = 215; id <= 217; ++id) EXPECT_TRUE(h.IsEnabled(id));
}

TEST(ControlStates, WavePlayFollowsTheFileOfTheWaveTypeAtTheNextUpdateOnly) {
    Harness h;
    RecordFor(h, 1000);
    ASSERT_TRUE(h.IsEnabled(211));
    h.Wave().files[0].length = 0;  // as if the recording file were empty
    ASSERT_TRUE(h.ChooseMenu(161));
    EXPECT_TRUE(h.IsEnabled(211));  // no update on a change of wave type
    UpdateWaveControls(h.Main());
    EXPECT_FALSE(h.IsEnabled(211));
    EXPECT_EQ(h.Focused(), 213);  // wave Play is disabled: the next enabled one
}

TEST(ControlStates, TheCycleEndStopsTheRecordingAndTheCd) {
    Harness h;
    h.Select(207, 1);
    h.Advance(1100);
    h.Type(210, "0:03");
    h.Enter(210);
    h.Click(209);
    h.Click(213);
    h.Advance(6000);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_TRUE(h.Cd().notPlaying);
    EXPECT_FALSE(h.Disc().IsPlaying());
    // Stopped at the first poll past 0:03, so three to four seconds.
    EXPECT_GE(h.Wave().files[0].length, 3u * 22050);
    EXPECT_LE(h.Wave().files[0].length, 5u * 22050);
}

TEST(ControlStates, CommandsThatWouldStartAudioAreRefusedDuringTheConversion) {
    Harness h;
    RecordFor(h, 1000);
    const uint32_t firstLength = h.Wave().files[1].length;
    h.Click(213);
    h.Advance(3000);
    h.DuringConversion([&] {
        for (int id : {213, 214, 211}) h.Command(id);
    });
    h.Click(212);
    EXPECT_EQ(h.Wave().state, Idle);
    EXPECT_TRUE(h.Cd().notPlaying);  // Rec did not start the CD again either
    EXPECT_EQ(h.Devices().OpenInputs(), 0);
    EXPECT_EQ(h.Devices().OpenOutputs(), 0);
    EXPECT_GT(h.Wave().files[1].length, firstLength);
    EXPECT_TRUE(h.Messages().empty());
}

}  // namespace
