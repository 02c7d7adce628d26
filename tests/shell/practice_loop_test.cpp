// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::WindowHandle;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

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

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

TEST(PracticeLoop, ARecordingKeepsItsFormatAfterASettingsChange) {
    Harness h;
    ChooseFormat(h, 2, 0);  // 22050 Hz 8 bits
    RecordCycle(h, 1, "0:10", "0:14");
    h.Advance(6000);
    ASSERT_EQ(h.Wave().files[0].length, 4u * 22050);

    // The dialog says the change waits for the next recording.
    std::string note;
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        note = h.Ui().Text(d, ids::kWaveSettingsNote);
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, 3);
        h.Ui().ListSelect(d, ids::kBitsPerSampleList, 1);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_EQ(note, "A new format applies to the next recording.");

    const std::string target = h.TempDir() + "/kept.wav";
    h.AcceptNextSave(target);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
    const std::vector<uint8_t> saved = ReadBytes(target);
    ASSERT_EQ(saved.size(), 64040u + 4 * 22050);
    EXPECT_EQ(Le(saved, 24, 4), 22050u);  // rate
    EXPECT_EQ(Le(saved, 28, 4), 22050u);  // bytes a second
    EXPECT_EQ(Le(saved, 34, 2), 8u);      // bits
    EXPECT_EQ(Le(saved, 64036, 4), 4u * 22050);
    // Played back at its own rate too.
    h.Click(ids::kWavePlay);
    h.Advance(2500);
    ASSERT_FALSE(h.Devices().PlayedBuffers().empty());
    EXPECT_EQ(h.Devices().PlayedBuffers().front().bytesPerSec, 22050u);
    h.Click(ids::kWaveStop);

    // The next recording is made in the new format.
    RecordCycle(h, 1, "0:10", "0:12");
    h.Advance(4000);
    EXPECT_EQ(h.Wave().files[0].length, 2u * 44100 * 2);
    EXPECT_EQ(h.Wave().format->samplesPerSec, 44100u);
}

}  // namespace
