// SPDX-License-Identifier: GPL-3.0-or-later
// ConvertRecording fills the request from the player and keeps the result in it.
#include "wave/convert_recording.h"

#include <cstdio>

#include "tests/conversion/fake_progress.h"
#include "tests/wave/wave_fixture.h"

namespace wavetest {
namespace {

class ConvertRecordingTest : public WaveEngineTest {
protected:
    FakeProgress shown;

    void SetUp() override {
        WaveEngineTest::SetUp();
        player->progressWindow = &shown;
        SetFormat(1, 1);  // 11025 Hz 16-bit
        std::vector<uint8_t> recording(11025 * 2);
        for (size_t i = 0; i < recording.size(); ++i) recording[i] = SignalByte(i);
        WriteWhole(player->File(0).path, recording);
        raw->files[0].length = static_cast<uint32_t>(recording.size());
        raw->freeDiskBytes = 40000000;
    }
};

TEST_F(ConvertRecordingTest, StoresTheConvertedLengthAndSpendsTheFreeSpace) {
    player->slowDownIndex = 4;  // "100%": two outputs per input
    ASSERT_EQ(wave::ConvertRecording(*player), 1);
    EXPECT_EQ(player->File(1).length, 2u * player->File(0).length);
    EXPECT_EQ(ReadWhole(player->File(1).path).size(), player->File(1).length);
    EXPECT_EQ(player->FreeDiskBytes(), 40000000u - player->File(1).length);
    // The player's own window showed it.
    EXPECT_EQ(shown.opened, 1);
    EXPECT_EQ(shown.closed, 1);
    EXPECT_FALSE(shown.updates.empty());
}

TEST_F(ConvertRecordingTest, AFileThatCannotBeOpenedChangesNothing) {
    raw->files[1].length = 77;
    const std::string recording = player->File(0).path;
    raw->files[0].path = "/nonexistent-dir/lnt";
    EXPECT_EQ(wave::ConvertRecording(*player), 0);
    raw->files[0].path = recording;
    EXPECT_EQ(player->File(1).length, 77u);
    EXPECT_EQ(player->FreeDiskBytes(), 40000000u);
    EXPECT_EQ(shown.opened, 0);
}

}  // namespace
}  // namespace wavetest
