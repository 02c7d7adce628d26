// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

// One row of the focus table: the state to set up, the control that starts with focus, and the
// control that a single Tab, or Shift+Tab when shift is set, must reach. Rows are filled by
// position, so adding or reordering fields here means changing the rows too.
struct Move {
    const char* name;
    bool recorded;   // the wave section fields are enabled
    bool cdPlaying;  // CD Play disabled, Pause and Stop enabled
    int from;
    bool shift;
    int to;
};

class FocusRing : public testing::TestWithParam<Move> {};

TEST_P(FocusRing, MovesInOrderSkippingDisabledControls) {
    const Move& m = GetParam();
    Harness h;
    if (m.recorded) RecordFor(h, 1000);
    if (m.cdPlaying) h.Click(ids::kCdPlay);
    // Focus is set after the recording and the click, so the move starts at m.from whatever the
    // setup did to the focus.
    h.Ui().SetFocus(h.Main(), m.from);
    // With recorded false and cdPlaying true, for example, Tab from kWaveDrop must pass the
    // disabled section fields and CD Play and stop at kCdPause.
    h.Key(m.from, platform::kKeyTab, m.shift);
    EXPECT_EQ(h.Focused(), m.to);
}

// The lambda at the end turns each row's name into the test name, so names must be unique and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Shell, FocusRing,
    testing::Values(Move{"EndFieldWrapsToCdPlay", true, false, ids::kSectionEndField, false, ids::kCdPlay},
                    Move{"EndFieldWrapsToPauseWhileTheCdPlays", true, true, ids::kSectionEndField, false, ids::kCdPause},
                    Move{"BackFromCdPlayToTheEndField", true, false, ids::kCdPlay, true, ids::kSectionEndField},
                    Move{"BackFromCdPlayToDropBeforeARecording", false, false, ids::kCdPlay, true, ids::kWaveDrop},
                    Move{"CdPlaySkipsPauseAndStopWhenStopped", false, false, ids::kCdPlay, false, ids::kCdEject},
                    Move{"DropSkipsTheSectionFieldsToCdPlay", false, false, ids::kWaveDrop, false, ids::kCdPlay},
                    Move{"DropSkipsToPauseWhileTheCdPlays", false, true, ids::kWaveDrop, false, ids::kCdPause},
                    Move{"CycleBoxSitsBetweenItsFields", false, false, ids::kCycleStartField, false, ids::kCdCycleBox},
                    Move{"BackFromTheCycleBox", false, false, ids::kCdCycleBox, true, ids::kCycleStartField},
                    Move{"CycleEndToTheSpeedSlider", false, false, ids::kCycleEndField, false, ids::kLiveSpeedSlider},
                    Move{"SpeedSliderToItsField", false, false, ids::kLiveSpeedSlider, false, ids::kLiveSpeedField},
                    Move{"BackFromTheSpeedSlider", false, false, ids::kLiveSpeedSlider, true, ids::kCycleEndField},
                    Move{"BackFromTheSpeedField", false, false, ids::kLiveSpeedField, true, ids::kLiveSpeedSlider},
                    Move{"BackFromWavePlayToTheCents", true, false, ids::kWavePlay, true, ids::kLiveCentsField},
                    Move{"CentsToWavePlay", true, false, ids::kLiveCentsField, false, ids::kWavePlay}),
    [](const testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST(FocusRingKeys, EnterCommitsATypedCdTime) {
    Harness h;
    // A dot works as the separator too: "0.7" is taken as seven seconds and rewritten as 00:07.
    h.Type(ids::kCycleStartField, "0.7");
    h.Enter(ids::kCycleStartField);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:07");
    EXPECT_EQ(platform::TmsfSecond(h.Cd().CycleStart()), 7u);
}

TEST(FocusRingKeys, ATimeLeftWithTabIsNotTaken) {
    Harness h;
    // Read before typing, so the check compares with the starting value and needs no fixed
    // default.
    const uint32_t end = h.Cd().CycleEnd();
    h.Type(ids::kCycleEndField, "0:09");
    h.Tab(ids::kCycleEndField);
    EXPECT_EQ(h.Focused(), ids::kLiveSpeedSlider);
    EXPECT_EQ(h.Cd().CycleEnd(), end);
    // The text stays exactly as typed; a commit would have padded it to 00:09.
    EXPECT_EQ(h.Text(ids::kCycleEndField), "0:09");
}

TEST(FocusRingKeys, EnterCommitsTheWaveSectionFields) {
    Harness h;
    // The section fields are enabled only once there is a recording.
    RecordFor(h, 3000);
    h.Type(ids::kSectionStartField, "0:01");
    h.Enter(ids::kSectionStartField);
    EXPECT_EQ(h.Text(ids::kSectionStartField), "00:01");
    // Section positions count bytes, so one second equals avgBytesPerSec and the two-second end
    // below is twice that.
    EXPECT_EQ(h.Wave().SectionStart(), h.Wave().Format()->avgBytesPerSec);
    h.Type(ids::kSectionEndField, "0:02");
    h.Enter(ids::kSectionEndField);
    EXPECT_EQ(h.Text(ids::kSectionEndField), "00:02");
    EXPECT_EQ(h.Wave().SectionEnd(), 2 * h.Wave().Format()->avgBytesPerSec);
}

TEST(FocusRingKeys, KeysStillReachTheirControls) {
    Harness h;
    // Enter presses a focused button, as the space bar does.
    h.Key(ids::kCdPlay, platform::kKeyEnter);
    EXPECT_FALSE(h.Cd().NotPlaying());
    // Stop is enabled only while the CD plays, so this step depends on the Enter press above
    // having started it.
    h.Key(ids::kCdStop, platform::kKeySpace);
    EXPECT_TRUE(h.Cd().NotPlaying());
    // The track list still moves its selection with the arrow keys.
    h.Ui().SetFocus(h.Main(), ids::kTrackList);
    h.Key(ids::kTrackList, platform::headless::kKeyDown);
    EXPECT_EQ(h.ListSelection(ids::kTrackList), 1);
}

}  // namespace
