// SPDX-License-Identifier: GPL-3.0-or-later
// The road of a typical passage, once, from the track list to a WAVE file that
// a reader we did not write opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

TEST(Road, FromATrackToASavedSlowerPassageAtTheSamePitch) {
    Harness h;
    // A first run converts with the Studio engine.
    ASSERT_EQ(h.Wave().Settings().engine, conversion::ConversionEngine::Studio);
    // Track 2 of the demo disc: a steady A, 440 Hz.
    h.Select(ids::kTrackList, 1);
    h.Advance(1100);
    h.Type(ids::kCycleStartField, "0:02");
    h.Enter(ids::kCycleStartField);
    h.Type(ids::kCycleEndField, "0:06");
    h.Enter(ids::kCycleEndField);
    h.Click(ids::kCdCycleBox);
    h.Click(ids::kCdPlay);
    h.Advance(3000);

    // Rec starts the cycle again and records it once; the cycle end stops both.
    h.Click(ids::kWaveRec);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Recording);
    h.Advance(7000);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_TRUE(h.Cd().NotPlaying());
    const uint32_t recorded = h.Wave().File(0).length;
    EXPECT_GE(recorded, 4u * 22050);
    EXPECT_LE(recorded, 6u * 22050);

    // The conversion has run: half as long again (2^(6.9/12) at 22050 Hz and
    // 8 bits, rounded once), and the section covers it.
    const uint32_t converted = h.Wave().File(1).length;
    EXPECT_EQ(converted, static_cast<uint32_t>(std::llround(recorded * std::pow(2.0, 6.9f / 12.0))));
    EXPECT_EQ(h.Wave().SectionEnd(), converted);
    EXPECT_TRUE(h.IsEnabled(ids::kWavePlay));
    EXPECT_EQ(h.Focused(), ids::kWavePlay);

    // Real Pitch playback: the whole converted passage, at the recorded pitch.
    h.Devices().ClearCapture();
    h.Click(ids::kWavePlay);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing);
    h.Advance(12000);
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    const auto& played = h.Devices().CapturedBytes();
    EXPECT_EQ(played.size(), converted);
    const std::vector<double> tone = PcmSamples(played, 8);
    // Away from the edges, where the stages fill and drain.
    const std::vector<double> middle(tone.begin() + tone.size() / 4, tone.end() - tone.size() / 4);
    EXPECT_NEAR(ToneFrequency(middle, 22050), 440.0, 4.0);
    EXPECT_NEAR(played.size() / 22050.0, 1.5 * recorded / 22050.0, 0.1);

    // Export, and a reader of our own choosing opens the file.
    const std::string path = h.TempDir() + "/passage.wav";
    h.AcceptNextSave(path);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveConverted));
    EXPECT_TRUE(h.Messages().empty());
    const std::string command =
        "python3 -c \"import wave,sys; w=wave.open(sys.argv[1]); "
        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\" " + path;
    FILE* reader = popen(command.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, reader) != nullptr;
    EXPECT_EQ(pclose(reader), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(line), "1 1 22050 " + std::to_string(converted) + "\n");

    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
}

}  // namespace
