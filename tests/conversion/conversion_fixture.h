// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Temporary files and a request set up for one conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "conversion/classic_engine.h"
#include "platform/wave_format.h"
#include "tests/conversion/fake_progress.h"

std::string TestTempDir();  // a fresh folder per test program run
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// 16-bit little-endian bytes of a deterministic tone mix.
std::vector<uint8_t> ToneMix16(uint32_t samples, uint32_t rate);
// The same audio as 8-bit unsigned samples (the high byte of each).
std::vector<uint8_t> ToEightBit(const std::vector<uint8_t>& pcm16);
uint64_t Fnv1a(const std::vector<uint8_t>& bytes);

class ConversionJob : public ::testing::Test {
public:
    conversion::StretchTable stretchTable{};
    conversion::FftSizeRow fftSizes[4]{};
    conversion::ConversionRequest request;
    platform::WaveFormat format{};  // of the recording the settings select
    FakeProgress progress;
    std::string recordingPath;
    std::string convertedPath;

    void SetUp() override;
    void TearDown() override;
    // Selects the parameters of the four settings indexes and the format for them.
    void Configure(int16_t rate, int16_t bits, int16_t slowDown, int16_t fftSize);
    void Configure(int16_t rate, int16_t bits, conversion::StretchStep step, int16_t fftSize);
    void SetRecording(const std::vector<uint8_t>& bytes);
    conversion::ConversionResult Run() { return conversion::RunConversionJob(Engines(), request, progress); }
    // The engines every test of the program runs on, made at the first use.
    static conversion::ConversionEngines& Engines();
    static conversion::ClassicEngine& Classic() { return Engines().Classic(); }
    // A fresh pitch-stage history, as at program start.
    static void ClearPitchHistory();
    uint32_t BytesPerSample() const { return format.blockAlign; }
};
