#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "tests/shell/shell_test_support.h"

namespace {

struct Move {
    const char* name;
    bool recorded;   // the wave section fields are enabled
    bool cdPlaying;  // CD Play disabled, Pause and Stop enabled
    int from;
    bool shift;
    int to;
};

class FocusRing : public testing::TestWithParam<Move> {};

TEST_P(FocusRing, MovesByIdSkippingDisabledControls) {
    const Move& m = GetParam();
    Harness h;
    if (m.recorded) RecordFor(h, 1000);
    if (m.cdPlaying) h.Click(201);
    h.Ui().SetFocus(h.Main(), m.from);
    h.Key(m.from, platform::kKeyTab, m.shift);
    EXPECT_EQ(h.Focused(), m.to);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, FocusRing,
    testing::Values(Move{"EndFieldWrapsToCdPlay", true, false, 217, false, 201},
                    Move{"EndFieldWrapsToPauseWhileTheCdPlays", true, true, 217, false, 202},
                    Move{"BackFromCdPlayToTheEndField", true, false, 201, true, 217},
                    Move{"BackFromCdPlayToDropBeforeARecording", false, false, 201, true, 214},
                    Move{"CdPlaySkipsPauseAndStopWhenStopped", false, false, 201, false, 204},
                    Move{"DropSkipsTheSectionFieldsToCdPlay", false, false, 214, false, 201},
                    Move{"DropSkipsToPauseWhileTheCdPlays", false, true, 214, false, 202},
                    Move{"CycleBoxSitsBetweenItsFields", false, false, 208, false, 209},
                    Move{"BackFromTheCycleBox", false, false, 209, true, 208}),
    [](const testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST(FocusRingKeys, EnterCommitsATypedCdTime) {
    Harness h;
    h.Type(208, "0.7");
    h.Enter(208);
    EXPECT_EQ(h.Text(208), "00:07");
    EXPECT_EQ(platform::TmsfSecond(h.Cd().cycleStart), 7u);
}

TEST(FocusRingKeys, ATimeLeftWithTabIsNotTaken) {
    Harness h;
    const uint32_t end = h.Cd().cycleEnd;
    h.Type(210, "0:09");
    h.Tab(210);
    EXPECT_EQ(h.Focused(), 213);  // wave Play and Stop are disabled: Rec
    EXPECT_EQ(h.Cd().cycleEnd, end);
    EXPECT_EQ(h.Text(210), "0:09");
}

TEST(FocusRingKeys, EnterCommitsTheWaveSectionFields) {
    Harness h;
    RecordFor(h, 3000);
    h.Type(215, "0:01");
    h.Enter(215);
    EXPECT_EQ(h.Text(215), "00:01");
    EXPECT_EQ(h.Wave().sectionStart, h.Wave().format->avgBytesPerSec);
    h.Type(217, "0:02");
    h.Enter(217);
    EXPECT_EQ(h.Text(217), "00:02");
    EXPECT_EQ(h.Wave().sectionEnd, 2 * h.Wave().format->avgBytesPerSec);
}

TEST(FocusRingKeys, KeysStillReachTheirControls) {
    Harness h;
    // Enter on a button does nothing of its own; the space bar still clicks it.
    h.Key(201, platform::kKeyEnter);
    EXPECT_TRUE(h.Cd().notPlaying);
    h.Key(201, platform::kKeySpace);
    EXPECT_FALSE(h.Cd().notPlaying);
    // The track list still moves its selection with the arrow keys.
    h.Ui().SetFocus(h.Main(), 207);
    h.Key(207, platform::headless::kKeyDown);
    EXPECT_EQ(h.ListSelection(207), 1);
}

}  // namespace
