// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "conversion/avx2_kernels.h"
#include "conversion/cfourier.h"
#include "conversion/fftshifter.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One block through the processor for `code`, FFTSHIFTER for 1..4, CFOURIER for 5..7.
std::vector<float> RunBlock(int code, const std::vector<float>& in, int rate = 44100) {
    // Both processors live on between calls, so block size and mode are set again before each
    // block. The order is fixed: push n values, call Process once, then pop n values, which leaves
    // none behind for the next call.
    static auto fs = std::make_unique<conversion::FFTSHIFTER>();
    static auto cf = std::make_unique<conversion::CFOURIER>();
    const auto n = static_cast<uint32_t>(in.size());
    std::vector<float> out(n);
    if (code <= 4) {
        fs->SetBlockSize(n);
        fs->SetMode(code, rate);
        for (float v : in) fs->Push(v);
        fs->Process();
        for (auto& v : out) v = fs->Pop();
    } else {
        cf->SetBlockSize(n);
        cf->SetMode(code, rate);
        for (float v : in) cf->Push(v);
        cf->Process();
        for (auto& v : out) v = cf->Pop();
    }
    return out;
}

std::vector<float> Cosine(int n, double cycles, double amplitude) {
    std::vector<float> x(n);
    // A whole number of cycles fits the block exactly, so the tone fills just one bin and its
    // mirror and the expected output can be written as a plain cosine.
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::cos(kTwoPi * cycles * i / n));
    return x;
}

TEST(SpectralRaise, ZerosStayZeroWithEveryCode) {
    for (int code = 1; code <= 7; ++code) {
        for (float v : RunBlock(code, std::vector<float>(512, 0.0f))) ASSERT_EQ(v, 0.0f) << code;
    }
}

TEST(SpectralRaise, ConstantBlockPerCode) {
    const int n = 256;
    const float c = 1000.0f;
    const std::vector<float> block(n, c);
    // A constant block has energy in bin 0 alone, and these codes leave that bin where it is and
    // at its level.
    for (int code : {1, 2, 4}) {
        const auto out = RunBlock(code, block);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], c, 0.02) << code << " " << i;
    }
    // Code 3 also gives bin 1 the bin-0 value.
    const auto out3 = RunBlock(3, block);
    // The extra bin adds one cosine cycle of the same height: the output is 2000 at the start and
    // 0 in the middle of the block.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out3[i], c + c * std::cos(kTwoPi * i / n), 0.05) << i;
    const double gains[] = {1.15, 1.6, 1.8};
    for (int code = 5; code <= 7; ++code) {
        const auto out = RunBlock(code, block);
        // The table starts at code 5, so code 6 reads gains[1] and turns 1000 into 1600.
        for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], c * gains[code - 5], 0.02) << code << " " << i;
    }
}

TEST(SpectralRaise, TenCycleCosineThroughCodeOneAndCodeFive) {
    const int n = 256;
    const double a = 3000.0;
    const auto out1 = RunBlock(1, Cosine(n, 10, a));
    for (int i = 0; i < n; ++i) {
        // Code 1 turns the ten cycles into two tones of 12 and 13 cycles, each at the full
        // amplitude, so the sum starts at 6000.
        const double expected = a * std::cos(kTwoPi * 12 * i / n) + a * std::cos(kTwoPi * 13 * i / n);
        ASSERT_NEAR(out1[i], expected, 0.1) << i;
    }
    const auto out5 = RunBlock(5, Cosine(n, 10, a));
    // Code 5 doubles ten cycles to 20 and applies its gain, for an amplitude of 3450.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out5[i], 1.15 * a * std::cos(kTwoPi * 20 * i / n), 0.05) << i;
}

// Source spectrum with a distinct value in every bin, so each move can be traced.
void FillDistinct(float* re, float* im, int n) {
    for (int i = 0; i < n; ++i) {
        re[i] = static_cast<float>(i + 1);
        // The opposite sign shows at once if a move mixes up real and imaginary parts.
        im[i] = static_cast<float>(-(i + 1));
    }
}

TEST(SpectralRaise, CodeFourScattersAndLeavesGaps) {
    const int n = 256;
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    fs->SetBlockSize(n);
    fs->SetMode(4, 44100);
    FillDistinct(fs->freqRe, fs->freqIm, n);
    for (int i = 0; i < n; ++i) {
        // Both pairs of arrays get the same nonzero values, so a gap that MoveBins failed to clear
        // would fail the zero check below.
        fs->timeRe[i] = fs->freqRe[i];
        fs->timeIm[i] = fs->freqIm[i];
    }
    fs->MoveBins();
    std::vector<bool> hit(n, false);
    for (int m = 0; m <= 85; ++m) {
        // The division truncates: sources 1, 2, 3 and 4 land in 1, 3, 4 and 6, which leaves 2 and
        // 5 empty. The mirror runs from the top, so for source 3 the value 253 from bin 252 lands
        // in bin 251.
        const int t = 15 * m / 10;
        hit[t] = hit[n - 1 - t] = true;
        EXPECT_EQ(fs->timeRe[t], m + 1.0f) << m;
        EXPECT_EQ(fs->timeIm[t], -(m + 1.0f)) << m;
        EXPECT_EQ(fs->timeRe[n - 1 - t], static_cast<float>(n - m)) << m;
    }
    // Source 85 is the last one whose target stays below N/2 = 128; 86 would land on 129.
    EXPECT_EQ(15 * 85 / 10, 127);
    for (int b = 1; b < n; ++b) {
        if (hit[b]) continue;
        EXPECT_EQ(fs->timeRe[b], 0.0f) << b;
        EXPECT_EQ(fs->timeIm[b], 0.0f) << b;
    }
    EXPECT_FALSE(hit[2] || hit[5] || hit[8]);
}

TEST(SpectralRaise, CodeSevenEmptiesTheUpperHalf) {
    const int n = 512;
    auto cf = std::make_unique<conversion::CFOURIER>();
    cf->SetBlockSize(n);
    cf->SetMode(7, 44100);
    FillDistinct(cf->realOut, cf->imagOut, n);
    cf->MoveBins();
    for (int b = n / 2 + 1; b < n; ++b) {
        ASSERT_EQ(cf->realOut[b], 0.0f) << b;
        ASSERT_EQ(cf->imagOut[b], 0.0f) << b;
    }
    // Bins 0 and N/2 are never touched; source bin 50 lands at 150.
    EXPECT_EQ(cf->realOut[0], 1.0f);
    EXPECT_EQ(cf->realOut[n / 2], n / 2 + 1.0f);
    EXPECT_EQ(cf->realOut[150], 51.0f);
    // Targets are three times the source bin and 50 is no multiple of three, so nothing refills it
    // after its own value has moved.
    EXPECT_EQ(cf->realOut[50], 0.0f);
}

TEST(SpectralRaise, PopClampsToTheSampleRange) {
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    // Values go straight into the array that Pop reads, without a transform; a new object starts
    // reading at index 0.
    fs->freqRe[0] = 40000.0f;
    fs->freqRe[1] = -40000.0f;
    fs->freqRe[2] = -32768.0f;
    EXPECT_EQ(fs->Pop(), 32767.0f);
    EXPECT_EQ(fs->Pop(), -32768.0f);
    EXPECT_EQ(fs->Pop(), -32768.0f);

    auto cf = std::make_unique<conversion::CFOURIER>();
    cf->SetMode(5, 44100);
    cf->realIn[0] = 30000.0f;  // 34500 after the gain
    // The gain comes before the limit, so this becomes -34500 and is then cut to -32768.
    cf->realIn[1] = -30000.0f;
    cf->realIn[2] = 1000.0f;
    EXPECT_EQ(cf->Pop(), 32767.0f);
    EXPECT_EQ(cf->Pop(), -32768.0f);
    // The product is formed in double and rounded to float once, since the comparison is exact.
    EXPECT_EQ(cf->Pop(), static_cast<float>(1000.0f * 1.15));
}

// A block is limited lane by lane as single values are: with the gain and
// without, in the vector part and in the values after it.
TEST(SpectralRaise, PopBlockClampsEveryValueAsPopDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // With eight lanes the vector part ends at +inf, and the last three values go through the code
    // for the remainder.
    const float in[] = {40000.0f, -40000.0f, -32768.0f, 32767.0f, 32767.5f, -32768.5f, nan, inf, -inf, -0.0f, 1000.0f};
    const float clamped[] = {32767.0f, -32768.0f, -32768.0f, 32767.0f, 32767.0f, -32768.0f,
                             nan, 32767.0f, -32768.0f, -0.0f, 1000.0f};
    const float gained[] = {32767.0f, -32768.0f, -32768.0f, 32767.0f, 32767.0f, -32768.0f,
                            nan, 32767.0f, -32768.0f, -0.0f, static_cast<float>(1000.0f * 1.15)};
    constexpr uint32_t kCount = sizeof in / sizeof in[0];
    const auto expectSame = [&](const float* expected, const float* got, const char* what) {
        for (uint32_t i = 0; i < kCount; ++i) {
            // NaN equals nothing, not even itself, so it gets its own check. The others are
            // compared as bytes because == would accept 0.0 for -0.0.
            if (std::isnan(expected[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " " << i;
            else EXPECT_EQ(std::memcmp(&expected[i], &got[i], sizeof(float)), 0) << what << " " << i << ": " << got[i];
        }
    };
    float out[kCount];
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    std::copy_n(in, kCount, fs->freqRe);
    fs->PopBlock(out, kCount);
    expectSame(clamped, out, "shifter");

    auto cf = std::make_unique<conversion::CFOURIER>();
    for (int32_t code : {1, 5}) {
        cf->SetMode(code, 44100);
        std::copy_n(in, kCount, cf->realIn);
        // The first pass moved the read position on by kCount, so without this the second would
        // read past the new values.
        cf->readIndex = 0;
        cf->PopBlock(out, kCount);
        expectSame(code == 5 ? gained : clamped, out, code == 5 ? "gain" : "no gain");
    }
}

// The raise by 2 leaves only even bins, and Process then takes the half-size
// inverse: it must give the full inverse's values at every size and rate, in
// both builds of the transform (zeros may differ in sign, which no later step
// can tell apart).
TEST(SpectralRaise, TheInverseOfEvenBinsIsTheFullInverse) {
    const bool saved = conversion::useAvx2;
    auto cf = std::make_unique<conversion::CFOURIER>();
    std::vector<float> spectrumRe(2048), spectrumIm(2048), fullRe(2048), fullIm(2048);
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned overflow wraps, which keeps the sequence the same everywhere. The upper 24
        // bits, centred on zero and divided by 256, give values from -32768 to just below 32768
        // that a float holds exactly.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / 256.0f;
    };
    // Where the processor has no AVX2, saved is false and the plain build simply runs twice.
    for (bool avx2 : {false, saved}) {
        conversion::useAvx2 = avx2;
        for (int rate : {8000, 11025, 22050, 44100}) {
            for (uint32_t n = 256; n <= 2048; n *= 2) {
                cf->SetBlockSize(n);
                cf->SetMode(5, rate);
                ASSERT_TRUE(cf->OnlyEvenBins());
                for (uint32_t i = 0; i < n; ++i) {
                    cf->realIn[i] = next();
                    cf->imagIn[i] = 0.0f;
                }
                cf->Transform(false, cf->realIn, cf->imagIn, cf->realOut, cf->imagOut);
                cf->MoveBins();
                // The half-size inverse ignores odd bins, so its result can only match if they are
                // all zero.
                for (uint32_t i = 1; i < n; i += 2) ASSERT_EQ(cf->realOut[i], 0.0f) << n << " " << i;
                // The full inverse works on copies and writes to its own vectors, so the spectrum
                // in cf is still intact when InverseOfEvenBins reads it.
                std::copy_n(cf->realOut, n, spectrumRe.begin());
                std::copy_n(cf->imagOut, n, spectrumIm.begin());
                cf->Transform(true, spectrumRe.data(), spectrumIm.data(), fullRe.data(), fullIm.data());
                cf->InverseOfEvenBins();
                for (uint32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(cf->realIn[i], fullRe[i]) << "avx2 " << avx2 << " rate " << rate << " n " << n << " " << i;
                    ASSERT_EQ(cf->imagIn[i], fullIm[i]) << "avx2 " << avx2 << " rate " << rate << " n " << n << " " << i;
                }
            }
        }
    }
    conversion::useAvx2 = saved;
    // Other raises keep odd bins.
    cf->SetMode(6, 44100);
    EXPECT_FALSE(cf->OnlyEvenBins());
    cf->SetMode(7, 44100);
    // Tripling sends source bin 1 to bin 3, so odd bins hold values and the half-size inverse
    // would lose them.
    EXPECT_FALSE(cf->OnlyEvenBins());
}

}  // namespace
