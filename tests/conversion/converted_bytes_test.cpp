// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "conversion/avx2_kernels.h"
#include "tests/conversion/conversion_fixture.h"

namespace {

// Checksums of the converted bytes of a fixed input, taken from the plain
// implementation. Any change of the arithmetic, however small, shows here.
struct Case {
    int16_t rate, bits, step, fft;
    uint64_t checksum;
};

const Case kCases[] = {
    {3, 1, 0, 1, 0xd54479b754da14dcull},
    {3, 1, 1, 1, 0x5106c2216648f971ull},
    {3, 1, 2, 1, 0xc254a6d3e8ec7164ull},
    {3, 1, 3, 1, 0x5350596ec3d385d0ull},
    {3, 1, 4, 1, 0xcdd24625139b0472ull},
    {3, 1, 5, 1, 0xb98ad24f42dc775bull},
    {3, 1, 6, 1, 0xac1a63a0a1b63672ull},
    {3, 1, 3, 3, 0x0135d0a2749139b8ull},
    {3, 1, 4, 3, 0xd30f9887c46a0990ull},
    {2, 0, 3, 0, 0xc0f9ed07805894c7ull},
    {1, 0, 5, 2, 0xac77bc08ee75f0feull},
    {0, 1, 1, 0, 0xc9aaa5713f4dfaaaull},
};

// Both builds of the inner loops: the plain one and, where the processor has it, AVX2.
class ConvertedBytesBothBuilds : public ConversionJob, public ::testing::WithParamInterface<bool> {
    bool saved = conversion::useAvx2;

public:
    void SetUp() override {
        ConversionJob::SetUp();
        if (GetParam() && !saved) GTEST_SKIP() << "this processor has no AVX2";
        conversion::useAvx2 = GetParam();
    }
    void TearDown() override {
        conversion::useAvx2 = saved;
        ConversionJob::TearDown();
    }
};

TEST_P(ConvertedBytesBothBuilds, MatchTheReferenceChecksums) {
    for (const Case& c : kCases) {
        Configure(c.rate, c.bits, c.step, c.fft);
        const uint32_t rate = static_cast<uint32_t>(stretchTable.rates[c.rate].sampleRate);
        std::vector<uint8_t> recording = ToneMix16(rate * 2, rate);
        if (c.bits == 0) recording = ToEightBit(recording);
        // Not a whole number of blocks, so the padded tail is part of the check.
        recording.resize(recording.size() - 37 * BytesPerSample());
        SetRecording(recording);
        ClearPitchHistory();
        ASSERT_TRUE(Run().ran);
        const uint64_t sum = Fnv1a(ReadFileBytes(convertedPath));
        EXPECT_EQ(sum, c.checksum) << "rate " << c.rate << " bits " << c.bits << " step " << c.step << " fft "
                                   << c.fft << ": 0x" << std::hex << sum;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ConvertedBytesBothBuilds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Avx2" : "Plain"; });

}  // namespace
