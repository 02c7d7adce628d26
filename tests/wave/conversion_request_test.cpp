// SPDX-License-Identifier: GPL-3.0-or-later
// The request the engine fills for a conversion of its recording, and what it
// keeps of the result.
#include <string>

#include "tests/conversion/fake_progress.h"
#include "tests/wave/wave_fixture.h"

namespace wavetest {
namespace {

using conversion::StretchStep;

class ConversionRequestTest : public WaveEngineTest {
protected:
    FakeProgress shown;

    void SetUp() override {
        WaveEngineTest::SetUp();
        SetFormat(1, 1);  // 11025 Hz 16-bit
        std::vector<uint8_t> recording(11025 * 2);
        for (size_t i = 0; i < recording.size(); ++i) recording[i] = SignalByte(i);
        WriteWhole(player->File(0).path, recording);
        raw->files[0].length = static_cast<uint32_t>(recording.size());
        raw->recordingAvailable = true;
        raw->freeDiskBytes = 40000000;
    }

    // Runs the request for the converted file at `step` and hands back its result.
    bool Convert(StretchStep step) {
        const conversion::ConversionResult result =
            conversion::RunConversionJob(player->ConvertedFileRequest(step), shown);
        return player->TakeConvertedFile(step, result);
    }
};

// The recording's own format, not settings chosen after it: its samples
// were written in it.
TEST_F(ConversionRequestTest, TheRequestCarriesTheRecordingItsFormatAndTheSettings) {
    Choose([](wave::WaveSettings& s) {
        s.engine = conversion::ConversionEngine::Classic;
        s.fftSizeIndex = 2;
        s.rateIndex = 3;
        s.bitsIndex = 0;
    });
    const std::string stepFile = "/somewhere/fft-step";
    const conversion::ConversionRequest step = player->ConversionRequestFor(StretchStep::Longer100, stepFile);
    EXPECT_EQ(std::string(step.convertedPath), stepFile);
    const conversion::ConversionRequest r = player->ConvertedFileRequest(StretchStep::Longer100);
    EXPECT_EQ(std::string(r.convertedPath), player->File(1).path);
    for (const conversion::ConversionRequest* request : {&r, &step}) {
        EXPECT_EQ(std::string(request->recordingPath), player->File(0).path);
        EXPECT_EQ(request->recordedBytes, 22050u);
        EXPECT_EQ(request->freeDiskBytes, 40000000u);
        EXPECT_EQ(request->engine, conversion::ConversionEngine::Classic);
        EXPECT_EQ(request->step, StretchStep::Longer100);
        EXPECT_EQ(request->bytesPerSample, 2);
        EXPECT_EQ(request->sampleRate, 11025);
        EXPECT_EQ(request->blockSize, static_cast<uint32_t>(player->FftSizes()[2].value));
        const auto& entry = player->Table().rates[1].widths[1].steps[conversion::StepIndex(StretchStep::Longer100)];
        EXPECT_EQ(request->processingCode, entry.code);
        EXPECT_EQ(request->semitones, entry.semitones);
    }
}

TEST_F(ConversionRequestTest, StoresTheConvertedLengthAndSpendsTheFreeSpace) {
    ASSERT_TRUE(Convert(StretchStep::Longer100));  // "100%": two outputs per input
    EXPECT_EQ(player->File(1).length, 2u * player->File(0).length);
    EXPECT_EQ(ReadWhole(player->File(1).path).size(), player->File(1).length);
    EXPECT_EQ(player->FreeDiskBytes(), 40000000u - player->File(1).length);
    EXPECT_EQ(player->ConvertedStep(), StretchStep::Longer100);
    EXPECT_EQ(shown.opened, 1);
    EXPECT_EQ(shown.closed, 1);
    EXPECT_FALSE(shown.updates.empty());
}

// A run cut short still made the file: what it wrote is the file.
TEST_F(ConversionRequestTest, ACancelledRunKeepsWhatItWrote) {
    shown.cancelOnUpdate = 1;
    ASSERT_TRUE(Convert(StretchStep::Longer100));
    EXPECT_LT(player->File(1).length, 2u * player->File(0).length);
    EXPECT_EQ(ReadWhole(player->File(1).path).size(), player->File(1).length);
    EXPECT_EQ(player->FreeDiskBytes(), 40000000u - player->File(1).length);
    EXPECT_EQ(player->ConvertedStep(), StretchStep::Longer100);
}

TEST_F(ConversionRequestTest, AFileThatCannotBeOpenedChangesNothingButTheStep) {
    raw->files[1].length = 77;
    raw->convertedStep = StretchStep::Longer50;
    const std::string recording = player->File(0).path;
    raw->files[0].path = "/nonexistent-dir/lnt";
    EXPECT_FALSE(Convert(StretchStep::Longer100));
    raw->files[0].path = recording;
    EXPECT_EQ(player->File(1).length, 77u);
    EXPECT_EQ(player->FreeDiskBytes(), 40000000u);
    // Whatever the converted file holds, it is no longer of a known step.
    EXPECT_FALSE(player->ConvertedStep().has_value());
    EXPECT_EQ(shown.opened, 0);
}

}  // namespace
}  // namespace wavetest
