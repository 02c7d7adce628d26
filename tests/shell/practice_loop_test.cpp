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

// Opened as binary so that no byte is translated. A file that cannot be opened gives an empty
// vector, so callers check the size before they index.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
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
        ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording) << c.start;
        h.Advance(9000);
        EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle) << c.start;
        EXPECT_EQ(h.Wave().File(0).length, c.bytes) << c.start << " to " << c.end;
        // The CD went back to the cycle start, and loops the cycle again.
        EXPECT_TRUE(h.Cd().NotPlaying()) << c.start;
        EXPECT_EQ(h.Cd().StopsAtCycleEnd(), 0) << c.start;
    }
}

// Reads a little-endian number by going from its last byte down to the first: 22 56 00 00 in hex
// gives 0x5622, which is 22050. It does not check the size of b, so the caller must have done so.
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
    ASSERT_EQ(h.Wave().File(0).length, 4u * 22050);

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
    EXPECT_EQ(h.Wave().File(0).length, 2u * 44100 * 2);
    EXPECT_EQ(h.Wave().Format()->samplesPerSec, 44100u);
}

}  // namespace

namespace {

// Sends a key to the main window by its menu name. The result tells whether it was taken, and the
// tests assert it.
bool Press(Harness& h, const char* keys) { return h.Ui().PressMenuKey(h.Main(), keys); }

TEST(PracticeKeys, EachKeyDoesWhatItsButtonDoesWhereverTheFocusIs) {
    Harness h;
    h.Ui().SetFocus(h.Main(), ids::kTrackList);  // not a button of any of them
    ASSERT_TRUE(Press(h, "F2"));
    EXPECT_FALSE(h.Cd().NotPlaying());
    ASSERT_TRUE(Press(h, "F2"));
    EXPECT_TRUE(h.Cd().Paused());
    ASSERT_TRUE(Press(h, "F2"));
    EXPECT_FALSE(h.Cd().Paused());
    ASSERT_TRUE(Press(h, "F3"));
    EXPECT_TRUE(h.Cd().NotPlaying());
    ASSERT_TRUE(Press(h, "F4"));
    EXPECT_TRUE(h.Checked(ids::kCdCycleBox));
    EXPECT_EQ(h.Cd().CycleOn(), 1);
    ASSERT_TRUE(Press(h, "F7"));
    EXPECT_TRUE(h.Checked(ids::kSectionCycleBox));
    EXPECT_EQ(h.Wave().Cycle(), 1);
    ASSERT_TRUE(Press(h, "F7"));
    EXPECT_EQ(h.Wave().Cycle(), 0);

    // Cycle start and end nudged in tenths, shown with them.
    ASSERT_TRUE(Press(h, "Alt+Right"));
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00.1");
    ASSERT_TRUE(Press(h, "Alt+Left"));
    ASSERT_TRUE(Press(h, "Alt+Left"));  // not before the track's start
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:00");
    h.Type(ids::kCycleEndField, "0:05");
    h.Enter(ids::kCycleEndField);
    ASSERT_TRUE(Press(h, "Alt+Shift+Left"));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04.9");
    EXPECT_EQ(h.Cd().CycleSectors(), 368u);  // 4.9 s, to the frame
    // The end's keys that no window manager takes, shown in the menu.
    ASSERT_TRUE(Press(h, "Alt+,"));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04.8");
    ASSERT_TRUE(Press(h, "Alt+."));
    EXPECT_EQ(h.Text(ids::kCycleEndField), "00:04.9");
    EXPECT_EQ(h.MenuText(ids::kMenuCycleEndBack).substr(0, 22), "Cycle End -0.1 s\tAlt+,");

    // Rec, and wave play and stop.
    ASSERT_TRUE(Press(h, "F5"));
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Recording);
    h.Advance(7000);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    const uint32_t length = h.Wave().File(0).length;
    EXPECT_EQ(length, 368u * 588 / 2);
    ASSERT_TRUE(Press(h, "F6"));
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing);
    ASSERT_TRUE(Press(h, "F6"));
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);

    // A step slower converts the recording again, longer; a step faster puts it back.
    const uint32_t converted = h.Wave().File(1).length;
    const int16_t stretch = conversion::StepIndex(h.Wave().Settings().step);
    ASSERT_TRUE(Press(h, "F8"));
    EXPECT_EQ(conversion::StepIndex(h.Wave().Settings().step), stretch + 1);
    EXPECT_GT(h.Wave().File(1).length, converted);
    ASSERT_TRUE(Press(h, "F9"));
    EXPECT_EQ(conversion::StepIndex(h.Wave().Settings().step), stretch);
    EXPECT_EQ(h.Wave().File(1).length, converted);
    EXPECT_EQ(h.MenuText(ids::kMenuStepSlower), "A Step S&lower\tF8");
}

TEST(PracticeKeys, CycleFieldsTakeTenthsAndKeepPlainTimes) {
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"0:12.4", "00:12.4"}, {"0:12", "00:12"}, {"12.4", "01:04"}, {"0:12.0", "00:12"}, {"1:2.5", "01:02.5"}};
    Harness h;
    h.Select(ids::kTrackList, 3);  // track 4, 1:20 long
    h.Advance(1100);
    for (const Case& c : cases) {
        h.Type(ids::kCycleStartField, c.typed);
        h.Enter(ids::kCycleStartField);
        EXPECT_EQ(h.Text(ids::kCycleStartField), c.shown) << c.typed;
    }
    h.Type(ids::kCycleStartField, "0:12.4");
    h.Enter(ids::kCycleStartField);
    EXPECT_EQ(platform::TmsfFrame(h.Cd().CycleStart()), 30u);
}

// While the wave plays the nudges move the wave section, which is what is
// heard; the section keeps looping with its new end. Else they move the CD cycle.
TEST(PracticeKeys, NudgesMoveTheWaveSectionWhileTheWavePlays) {
    Harness h;
    RecordCycle(h, 1, "0:02", "0:06");
    h.Advance(7000);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    const uint32_t cdStart = h.Cd().CycleStart(), cdEnd = h.Cd().CycleEnd();
    ASSERT_TRUE(Press(h, "F7"));  // wave cycle
    h.Type(ids::kSectionEndField, "0:02.3");
    h.Enter(ids::kSectionEndField);
    ASSERT_TRUE(Press(h, "F6"));
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    h.Advance(500);  // two buffers of a second read: the read position is at 2 s

    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Press(h, "Alt+Shift+Left"));
    EXPECT_EQ(h.Text(ids::kSectionEndField), "00:01.9");
    ASSERT_TRUE(Press(h, "Alt+Right"));
    EXPECT_EQ(h.Text(ids::kSectionStartField), "00:00.1");
    const uint32_t perSecond = h.Wave().Format()->avgBytesPerSec;
    const bool octaveDown = h.Wave().PlayedFileIndex() == 0;
    EXPECT_EQ(h.Wave().SectionEnd(), perSecond * 19 / (octaveDown ? 20 : 10));
    EXPECT_EQ(h.Cd().CycleStart(), cdStart);
    EXPECT_EQ(h.Cd().CycleEnd(), cdEnd);
    h.Advance(5000);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing) << "the section goes round with its new end";

    ASSERT_TRUE(Press(h, "F6"));
    ASSERT_TRUE(Press(h, "Alt+Right"));
    EXPECT_EQ(h.Text(ids::kSectionStartField), "00:00.1");
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:02.1");
}

}  // namespace
