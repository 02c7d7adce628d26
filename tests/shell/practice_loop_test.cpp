// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::WindowHandle;

void ChooseFormat(Harness& h, int rateIndex, int bitsIndex) {
    h.OnDialog("WaveSettings", [&h, rateIndex, bitsIndex](WindowHandle d) {
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, rateIndex);
        h.Ui().ListSelect(d, ids::kBitsPerSampleList, bitsIndex);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
}

void RecordCycle(Harness& h, int track, const char* start, const char* end) {
    h.Select(ids::kTrackList, track - 1);
    h.Advance(1100);  // the poll makes the track current
    h.Type(ids::kCycleStartField, start);
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, end);
    h.Enter(ids::kCycleEndField);
    if (!h.Checked(ids::kCdCycleBox)) h.Click(ids::kCdCycleBox);
    h.Click(ids::kWaveRec);
}

TEST(PracticeLoop, ARecordingOfTheCycleIsThePassagesLengthToTheSample) {
    struct Case {
        int track;
        const char* start;
        const char* end;
        int rateIndex, bitsIndex;
        uint32_t bytes;
    } cases[] = {
        {1, "0:10", "0:14", 2, 0, 4 * 22050},
        {1, "0:02", "0:05", 3, 1, 3 * 44100 * 2},
        {4, "0:00", "0:07", 0, 1, 7 * 8000 * 2},
    };
    for (const Case& c : cases) {
        Harness h;
        ChooseFormat(h, c.rateIndex, c.bitsIndex);
        RecordCycle(h, c.track, c.start, c.end);
        ASSERT_EQ(h.Wave().state, wave::WaveState::Recording) << c.start;
        h.Advance(9000);
        EXPECT_EQ(h.Wave().state, wave::WaveState::Idle) << c.start;
        EXPECT_EQ(h.Wave().files[0].length, c.bytes) << c.start << " to " << c.end;
        // The CD went back to the cycle start, and loops the cycle again.
        EXPECT_TRUE(h.Cd().notPlaying) << c.start;
        EXPECT_EQ(h.Cd().stopAtCycleEnd, 0) << c.start;
    }
}

}  // namespace
