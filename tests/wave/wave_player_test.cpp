// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstring>

#include "wave_fixture.h"

namespace wavetest {
namespace {

// Eight rate and sample size pairs are set in turn on one player. Each expected row is mono PCM
// arithmetic: blockAlign is bits / 8 and avgBytes is samplesPerSec * blockAlign, so {3, 1} gives
// 44100 * 2 = 88200.
TEST_F(WaveEngineTest, FormatBlockFollowsEverySetting) {
    struct Row {
        int rate, bits;
        uint32_t samplesPerSec, avgBytes;
        uint16_t align, bitsPerSample;
    };
    const Row rows[] = {
        {0, 0, 8000, 8000, 1, 8},    {0, 1, 8000, 16000, 2, 16},  {1, 0, 11025, 11025, 1, 8},
        {1, 1, 11025, 22050, 2, 16}, {2, 0, 22050, 22050, 1, 8},  {2, 1, 22050, 44100, 2, 16},
        {3, 0, 44100, 44100, 1, 8},  {3, 1, 44100, 88200, 2, 16},
    };
    for (const Row& r : rows) {
        // Stale bytes must go.
        std::memset(const_cast<platform::WaveFormat*>(player->Format()), 0xAB, player->FormatSize());
        // Set after the 0xAB fill, so a field that SetFormat left alone could not pass below, not
        // even cbSize, which has to read 0.
        SetFormat(r.rate, r.bits);
        const platform::WaveFormat& f = *player->Format();
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.samplesPerSec, r.samplesPerSec);
        EXPECT_EQ(f.avgBytesPerSec, r.avgBytes);
        EXPECT_EQ(f.blockAlign, r.align);
        EXPECT_EQ(f.bitsPerSample, r.bitsPerSample);
        EXPECT_EQ(f.cbSize, 0);
        // The block can be longer than the WaveFormat struct. The loop checks the bytes from the
        // struct's end up to FormatSize(), and one EXPECT after it reports a bad tail once per row
        // instead of once per byte.
        const uint8_t* block = reinterpret_cast<const uint8_t*>(player->Format());
        bool restZero = true;
        for (uint32_t i = sizeof(platform::WaveFormat); i < player->FormatSize(); ++i) restZero &= block[i] == 0;
        EXPECT_TRUE(restZero) << r.rate << "/" << r.bits;
        // The headers a recording starts with.
        ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
        // The length in bytes is the same for every format: 8 seconds of sound at 8000 bytes a
        // second, but only about 0.73 at 88200.
        EXPECT_EQ(raw->bufferLength, 64000u);
        EXPECT_EQ(raw->headers[1]->data, raw->buffers[1]);
        EXPECT_EQ(raw->headers[1]->bufferLength, 64000u);
        // The next row sets a new format and records again on this same player, so the recording
        // is ended first.
        player->StopRecording();
        ui.Advance(5);
    }
}

TEST_F(WaveEngineTest, FreshEngineHasEmptyTemporaryFilesUntilRelease) {
    EXPECT_EQ(player->File(0).length, 0u);
    EXPECT_EQ(player->File(1).length, 0u);
    EXPECT_EQ(player->State(), wave::WaveState::Idle);
    EXPECT_EQ(player->Settings().playback, wave::PlaybackMode::RealPitch);
    EXPECT_EQ(player->PlayedFileIndex(), 1);
    EXPECT_EQ(player->Cycle(), 0);
    // Copied while the files still exist, because the checks after ReleaseResources need both
    // names.
    const std::string recording = player->File(0).path, converted = player->File(1).path;
    EXPECT_NE(recording.find("/lnt"), std::string::npos);
    EXPECT_NE(converted.find("/fft"), std::string::npos);
    EXPECT_TRUE(platform::files::Exists(recording));
    EXPECT_TRUE(ReadWhole(converted).empty());

    player->ToggleCycle();
    EXPECT_EQ(player->Cycle(), 1);
    player->ToggleCycle();
    EXPECT_EQ(player->Cycle(), 0);

    player->ReleaseResources();
    EXPECT_FALSE(platform::files::Exists(recording));
    EXPECT_FALSE(platform::files::Exists(converted));
    EXPECT_EQ(player->Format(), nullptr);
    player->ReleaseResources();  // what TearDown does again must stay harmless
}

// Each start-up failure reports its text and result; the release afterwards
// frees only what was obtained (the sanitizer build checks that).
TEST_F(WaveEngineTest, StartUpFailuresReportAndReleaseCleanly) {
    // `arrange` is a std::function because one case captures the fixture to reach `devices`, while
    // the others capture nothing.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"format alloc", [] { wave::FailNextWaveBlockObtain(wave::WaveBlock::Format); }, wave::kStartupNoFormatBlock,
         "Could not allocate memory for WaveFormatEx structure!"},
        {"format lock", [] { wave::FailNextWaveBlockLock(wave::WaveBlock::Format); }, wave::kStartupNoFormatBlock,
         "Could not lock WaveFormatEx memory!"},
        {"no input device", [this] { devices.SetInputDeviceCount(0); }, wave::kStartupNoFormatBlock,
         "Could not find any wave audio recording devices!"},
        {"header 1 alloc", [] { wave::FailNextWaveBlockObtain(wave::WaveBlock::Header1); }, wave::kStartupNoHeaders,
         "Error allocating wave header memory."},
        {"header 0 lock", [] { wave::FailNextWaveBlockLock(wave::WaveBlock::Header0); }, wave::kStartupNoHeaders,
         "Couldn't lock header memory for recording."},
        {"buffer 1 alloc", [] { wave::FailNextWaveBlockObtain(wave::WaveBlock::Buffer1); }, wave::kStartupNoBuffers,
         "Could not allocate wave buffer memory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from working blocks and one input device. Without the reset, the zero
        // device count of "no input device" would make "header 1 alloc" stop early with
        // kStartupNoFormatBlock.
        wave::ClearWaveBlockFaults();
        devices.SetInputDeviceCount(1);
        ui.ClearMessages();
        c.arrange();
        wave::WavePlayer fresh(window, BoxesOnly());
        EXPECT_EQ(fresh.Initialize(), c.result);
        // Compared as a whole list, so a second message box for the same failure would fail the
        // test too.
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(ui.LastMessage()->caption, "Lentaro");
        EXPECT_EQ(ui.LastMessage()->owner, window);
        // Start-up fails before the temporary files are made.
        EXPECT_EQ(fresh.File(0).path, "");
        // Both calls follow a start-up that stopped part way, and FreeExtraBuffer runs although
        // AllocExtraBuffer was never called: each has to cope with blocks that were not obtained.
        fresh.ReleaseResources();
        fresh.FreeExtraBuffer();
    }

    wave::ClearWaveBlockFaults();
    ui.ClearMessages();
    // Armed before Initialize, which still succeeds: the extra buffer is not part of start-up, so
    // the fault waits for AllocExtraBuffer.
    wave::FailNextWaveBlockObtain(wave::WaveBlock::Extra);
    wave::WavePlayer fresh(window, BoxesOnly());
    EXPECT_EQ(fresh.Initialize(), wave::kWaveDone);
    EXPECT_EQ(fresh.AllocExtraBuffer(), wave::kStartupNoExtraBuffer);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Error allocating extra wave buffer memory!"});
    fresh.ReleaseResources();
    fresh.FreeExtraBuffer();
}

TEST_F(WaveEngineTest, NoTemporaryFileLeavesThePathsEmptyWithoutABox) {
    platform::files::SetTempFileFailure(true);
    wave::WavePlayer fresh(window, BoxesOnly());
    EXPECT_EQ(fresh.Initialize(), wave::kWaveDone);
    // Switched off straight after Initialize, since the setting lies outside `fresh` and would
    // otherwise still be on for whatever creates temporary files next.
    platform::files::SetTempFileFailure(false);
    EXPECT_EQ(fresh.File(0).path, "");
    EXPECT_EQ(fresh.File(1).path, "");
    EXPECT_TRUE(Texts().empty());
    fresh.ReleaseResources();
}

}  // namespace
}  // namespace wavetest
