// SPDX-License-Identifier: GPL-3.0-or-later
// The wave pane's section fields: the commits within the played file and the
// reset to the whole of it.
#include "wave/section_fields.h"

#include <string>

#include "resources/control_ids.h"
#include "tests/wave/wave_fixture.h"

namespace wavetest {
namespace {

class WaveSectionTest : public WaveEngineTest {
protected:
    // 16-bit mono at 11025 Hz: 22050 bytes a second. A 4 s recording and its
    // conversion, 8 s long.
    void SetUp() override {
        WaveEngineTest::SetUp();
        SetFormat(1, 1);
        raw->files[0].length = 4 * 22050;
        raw->files[1].length = 8 * 22050;
    }
    std::string Field(int id) { return ui.Text(window, id); }
    bool Enabled(int id) { return ui.IsEnabled(window, id); }
    // Typed, then Enter, as the main window's keyboard hook commits it.
    void Commit(int id, const char* text) {
        ui.Type(window, id, text);
        id == ids::kSectionStartField ? wave::CommitSectionStart(*player, window) : wave::CommitSectionEnd(*player, window);
    }
};

TEST_F(WaveSectionTest, NothingBeforeTheFirstRecording) {
    wave::ResetWaveSection(*player, window);
    EXPECT_FALSE(Enabled(ids::kSectionStartField) || Enabled(ids::kSectionCycleBox) || Enabled(ids::kSectionEndField));
    EXPECT_EQ(player->SectionEnd(), 0u);
}

TEST_F(WaveSectionTest, OctaveDown) {
    raw->recordingAvailable = 1;
    ChoosePlayback(wave::PlaybackMode::OctaveDown);
    raw->sectionStart = 123;
    wave::ResetWaveSection(*player, window);
    EXPECT_TRUE(Enabled(ids::kSectionStartField) && Enabled(ids::kSectionCycleBox) && Enabled(ids::kSectionEndField));
    EXPECT_EQ(Field(ids::kSectionStartField), "00:00");
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");  // every byte played twice
    EXPECT_EQ(player->SectionStart(), 0u);
    EXPECT_EQ(player->SectionEnd(), 4u * 22050);

    Commit(ids::kSectionStartField, "0:01");  // 11025, rounded up to a whole sample
    EXPECT_EQ(player->SectionStart(), 11026u);
    EXPECT_EQ(Field(ids::kSectionStartField), "00:01");
    Commit(ids::kSectionEndField, "0:03");  // not rounded
    EXPECT_EQ(player->SectionEnd(), 33075u);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:03");
    Commit(ids::kSectionStartField, "0:05");  // beyond the end
    EXPECT_EQ(player->SectionStart(), 33075u);
    EXPECT_EQ(Field(ids::kSectionStartField), "00:03");
    Commit(ids::kSectionStartField, "0:01");
    Commit(ids::kSectionEndField, "0");  // before the start
    EXPECT_EQ(player->SectionEnd(), 11026u);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:01");
    Commit(ids::kSectionEndField, "9:00");  // beyond the file
    EXPECT_EQ(player->SectionEnd(), 4u * 22050);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");
    Commit(ids::kSectionEndField, "x");  // rejected: the time in force
    EXPECT_EQ(player->SectionEnd(), 4u * 22050);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");
}

TEST_F(WaveSectionTest, RealPitchAndSwitchingBack) {
    raw->recordingAvailable = 1;
    ChoosePlayback(wave::PlaybackMode::RealPitch);
    wave::ResetWaveSection(*player, window);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");
    EXPECT_EQ(player->SectionEnd(), 8u * 22050);
    Commit(ids::kSectionStartField, "0:01");
    EXPECT_EQ(player->SectionStart(), 22050u);
    Commit(ids::kSectionEndField, "0:75");
    EXPECT_EQ(player->SectionEnd(), 8u * 22050);
    Commit(ids::kSectionEndField, "5");
    EXPECT_EQ(player->SectionEnd(), 5u * 22050);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:05");

    raw->files[1].length = 3 * 22050 + 7;  // a whole-second division in the reset
    wave::ResetWaveSection(*player, window);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:03");
    ChoosePlayback(wave::PlaybackMode::OctaveDown);
    wave::ResetWaveSection(*player, window);
    EXPECT_EQ(Field(ids::kSectionStartField), "00:00");
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");
    EXPECT_EQ(player->SectionStart(), 0u);
}

// Typed texts with tenths, in each format: the offset they set and what the
// field then shows. A typed time shows as typed, though its offset is rounded
// down to a whole byte (and a 16-bit start up to a whole sample).
TEST_F(WaveSectionTest, TenthsWhereTyped) {
    constexpr wave::PlaybackMode kOctave = wave::PlaybackMode::OctaveDown, kReal = wave::PlaybackMode::RealPitch;
    struct Row {
        int rate, bits;
        wave::PlaybackMode playback;
        int field;
        const char* typed;
        uint32_t offset;
        const char* shown;
    } rows[] = {
        {1, 1, kOctave, ids::kSectionStartField, "0:01.4", 15436, "00:01.4"},  // 15435, to a whole sample
        {1, 1, kOctave, ids::kSectionEndField, "0:02.5", 27562, "00:02.5"},
        {1, 1, kReal, ids::kSectionStartField, "0:00.1", 2206, "00:00.1"},
        {1, 1, kReal, ids::kSectionEndField, "0:02.5", 55125, "00:02.5"},    // the end is not rounded
        {1, 0, kOctave, ids::kSectionStartField, "0:01", 5512, "00:01"},       // half a byte short of a second
        {1, 0, kOctave, ids::kSectionEndField, "0:03", 16537, "00:03"},
        {1, 0, kOctave, ids::kSectionEndField, "0:03.3", 18191, "00:03.3"},
        {0, 0, kReal, ids::kSectionStartField, "0:02.5", 20000, "00:02.5"},
        {0, 0, kReal, ids::kSectionStartField, "0:02.0", 16000, "00:02"},
        {3, 1, kReal, ids::kSectionEndField, "0:01.7", 149940, "00:01.7"},
        {3, 1, kReal, ids::kSectionEndField, "1:2.5", 5512500, "01:02.5"},
        {2, 0, kReal, ids::kSectionEndField, "12.4", 22050 * 724, "12:04"},  // m.ss, as it always was
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        SetFormat(row.rate, row.bits);
        const uint32_t bytesPerSecond = player->Format()->avgBytesPerSec;
        raw->files[0].length = raw->files[1].length = 800 * bytesPerSecond;
        raw->recordingAvailable = 1;
        ChoosePlayback(row.playback);
        wave::ResetWaveSection(*player, window);
        Commit(row.field, row.typed);
        EXPECT_EQ(row.field == ids::kSectionStartField ? player->SectionStart() : player->SectionEnd(), row.offset);
        EXPECT_EQ(Field(row.field), row.shown);
    }
}

// A time with tenths stays shown when a later text is rejected, and a clamped
// one shows where it was clamped to.
TEST_F(WaveSectionTest, TheTimeInForceToTheTenth) {
    SetFormat(0, 0);  // 8000 Hz 8-bit
    raw->files[1].length = 8000 * 10;
    raw->recordingAvailable = 1;
    ChoosePlayback(wave::PlaybackMode::RealPitch);
    wave::ResetWaveSection(*player, window);
    Commit(ids::kSectionEndField, "0:02.5");
    Commit(ids::kSectionEndField, "0:0x.4");
    EXPECT_EQ(Field(ids::kSectionEndField), "00:02.5");
    Commit(ids::kSectionStartField, "0:05");  // beyond the end
    EXPECT_EQ(player->SectionStart(), 20000u);
    EXPECT_EQ(Field(ids::kSectionStartField), "00:02.5");
    raw->files[1].length = 8000 * 3 + 2456;  // 3.307 s
    Commit(ids::kSectionEndField, "9:00");      // beyond the file
    EXPECT_EQ(Field(ids::kSectionEndField), "00:03.3");
}

// Nudged a tenth at a time from the time in force, limited as typed times are.
TEST_F(WaveSectionTest, NudgesMoveATenthWithinTheLimits) {
    raw->recordingAvailable = 1;
    ChoosePlayback(wave::PlaybackMode::OctaveDown);  // the recording's 4 s play as 8
    wave::ResetWaveSection(*player, window);
    wave::NudgeSectionStart(*player, window, -1);  // not before the start
    EXPECT_EQ(Field(ids::kSectionStartField), "00:00");
    wave::NudgeSectionStart(*player, window, +1);
    EXPECT_EQ(player->SectionStart(), 1102u);  // 1102.5, to a whole sample
    EXPECT_EQ(Field(ids::kSectionStartField), "00:00.1");
    wave::NudgeSectionEnd(*player, window, +1);  // not past the file
    EXPECT_EQ(player->SectionEnd(), 4u * 22050);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:08");
    wave::NudgeSectionEnd(*player, window, -3);
    EXPECT_EQ(Field(ids::kSectionEndField), "00:07.7");
    wave::NudgeSectionEnd(*player, window, +3);
    EXPECT_EQ(player->SectionEnd(), 4u * 22050);
    Commit(ids::kSectionEndField, "0:00.3");
    wave::NudgeSectionStart(*player, window, +5);  // not past the end
    EXPECT_EQ(player->SectionStart(), player->SectionEnd());
    EXPECT_EQ(Field(ids::kSectionStartField), "00:00.3");
    wave::NudgeSectionEnd(*player, window, -2);  // not before the start
    EXPECT_EQ(Field(ids::kSectionEndField), "00:00.3");
}

}  // namespace
}  // namespace wavetest
