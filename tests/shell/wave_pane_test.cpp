// SPDX-License-Identifier: GPL-3.0-or-later
// The wave pane as start-up leaves it.
#include <gtest/gtest.h>

#include "tests/shell/shell_test_support.h"

namespace {

TEST(WavePane, TheSectionFieldsHoldATimeToTheTenth) {
    Harness h;
    for (int field : {ids::kSectionStartField, ids::kSectionEndField})
        EXPECT_EQ(h.Ui().EditLimit(h.Main(), field), 7) << field;  // "mm:ss.t"
}

}  // namespace

namespace {

std::string WavePosition(Harness& h) { return h.Text(ids::kWavePositionDisplay); }

// The pane's position: how much has been recorded, then where playback is,
// round the section while it cycles, and where it stopped.
TEST(WavePane, ThePositionFollowsTheRecordingAndThePlaybackInTenths) {
    Harness h;
    EXPECT_EQ(WavePosition(h), "");  // nothing recorded yet
    h.Click(ids::kWaveRec);
    h.Advance(1250);
    EXPECT_EQ(WavePosition(h), "00:01.2");
    h.Advance(1800);
    h.Click(ids::kWaveStop);
    h.Advance(50);
    ASSERT_TRUE(h.Wave().RecordingAvailable());
    EXPECT_EQ(WavePosition(h), "00:00.0");

    // Real Pitch plays the converted file at its own rate.
    h.Click(ids::kWavePlay);
    h.Advance(1450);
    EXPECT_EQ(WavePosition(h), "00:01.4");
    h.Click(ids::kWaveStop);
    h.Advance(20);
    EXPECT_EQ(WavePosition(h), "00:01.4");

    // Cycled between 0:01 and 0:02: 1.35 s of play is 0.35 s into the second pass.
    h.Type(ids::kSectionStartField, "0:01");
    h.Enter(ids::kSectionStartField);
    h.Type(ids::kSectionEndField, "0:02");
    h.Enter(ids::kSectionEndField);
    h.Click(ids::kSectionCycleBox);
    h.Click(ids::kWavePlay);
    h.Advance(450);
    EXPECT_EQ(WavePosition(h), "00:01.4");
    h.Advance(900);
    EXPECT_EQ(WavePosition(h), "00:01.3");
}

}  // namespace
