// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "conversion/cfourier.h"
#include "conversion/fftmisc.h"
#include "conversion/fftshifter.h"

namespace {

// Checks two FFT implementations against spectra known in advance, against their own inverses and
// against the tables one of them builds. The helper struct hides how they are called: one takes
// the caller's buffers, the other works on arrays inside the object. The parameterised tests run
// the same expectations through both, and the remaining tests drive each class directly. A block
// size has to be set, or the tables prepared, before a transform or table is used, since the
// transform calls carry no length.
constexpr double kTwoPi = 6.283185307179586;

// Runs one forward transform of (re, 0) with either implementation into (outRe, outIm).
struct Both {
    std::unique_ptr<conversion::CFOURIER> cf = std::make_unique<conversion::CFOURIER>();
    std::unique_ptr<conversion::FFTSHIFTER> fs = std::make_unique<conversion::FFTSHIFTER>();

    explicit Both(uint32_t n) {
        cf->SetBlockSize(n);
        fs->SetBlockSize(n);
    }
    // The input must be as long as the n given to the constructor, because neither transform is
    // told the length here. The output vectors must not be the input vector: they are zeroed
    // before the input is read.
    void Forward(bool tableDriven, const std::vector<float>& re, std::vector<float>& outRe, std::vector<float>& outIm) {
        const size_t n = re.size();
        outRe.assign(n, 0.0f);
        outIm.assign(n, 0.0f);
        if (tableDriven) {
            for (size_t i = 0; i < n; ++i) {
                fs->timeRe[i] = re[i];
                fs->timeIm[i] = 0.0f;
            }
            // Reads timeRe/timeIm and leaves the result in freqRe/freqIm, so the input has to be
            // copied in first.
            fs->TransformForward();
            for (size_t i = 0; i < n; ++i) {
                outRe[i] = fs->freqRe[i];
                outIm[i] = fs->freqIm[i];
            }
        } else {
            std::vector<float> zeros(n, 0.0f);
            cf->Transform(false, re.data(), zeros.data(), outRe.data(), outIm.data());
        }
    }
};

// The parameter is passed to Both::Forward: true selects FFTSHIFTER, false CFOURIER.
class Transforms : public ::testing::TestWithParam<bool> {};

TEST_P(Transforms, ImpulseGivesOnesInEveryBin) {
    Both both(256);
    std::vector<float> x(256, 0.0f), re, im;
    // With only sample 0 set, every bin's sum is 1 times e^0, so each bin is exactly 1 + 0i.
    x[0] = 1.0f;
    both.Forward(GetParam(), x, re, im);
    for (int k = 0; k < 256; ++k) {
        EXPECT_NEAR(re[k], 1.0f, 1e-6) << k;
        EXPECT_NEAR(im[k], 0.0f, 1e-6) << k;
    }
}

// Positive exponent forward: a sine of 3 bins shows +N/2 i at bin 3.
TEST_P(Transforms, CosineAndSineBinsFollowThePositiveExponent) {
    const int n = 256;
    Both both(n);
    std::vector<float> c(n), s(n), re, im;
    for (int i = 0; i < n; ++i) {
        c[i] = static_cast<float>(std::cos(kTwoPi * 3 * i / n));
        s[i] = static_cast<float>(std::sin(kTwoPi * 3 * i / n));
    }
    both.Forward(GetParam(), c, re, im);
    for (int k = 0; k < n; ++k) {
        // A real cosine splits evenly between bin 3 and its mirror 256 - 3 = 253, each getting N/2
        // = 128.
        const float expected = (k == 3 || k == n - 3) ? 128.0f : 0.0f;
        EXPECT_NEAR(re[k], expected, 2e-3) << k;
        EXPECT_NEAR(im[k], 0.0f, 2e-3) << k;
    }
    both.Forward(GetParam(), s, re, im);
    for (int k = 0; k < n; ++k) {
        // The sign tells the direction of the exponent: +128 at bin 3 and -128 at bin 253. A
        // negative exponent would swap the two, which the cosine above cannot show.
        const float expected = k == 3 ? 128.0f : k == n - 3 ? -128.0f : 0.0f;
        EXPECT_NEAR(re[k], 0.0f, 2e-3) << k;
        EXPECT_NEAR(im[k], expected, 2e-3) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(DoubleAndTable, Transforms, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TableDriven" : "DoublePrecision"; });

TEST(DoublePrecisionTransform, RoundTripForEveryBlockSize) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
    auto cf = std::make_unique<conversion::CFOURIER>();
    // One object goes through all the sizes, so each SetBlockSize must fully replace the setup of
    // the size before.
    for (uint32_t n = 2; n <= 2048; n *= 2) {
        cf->SetBlockSize(n);
        std::vector<float> re(n), im(n), fr(n), fi(n), br(n), bi(n);
        for (uint32_t i = 0; i < n; ++i) {
            re[i] = dist(rng);
            im[i] = dist(rng);
        }
        cf->Transform(false, re.data(), im.data(), fr.data(), fi.data());
        // The result is compared with the input without dividing by n, so the inverse has to apply
        // the 1/N itself, to both parts.
        cf->Transform(true, fr.data(), fi.data(), br.data(), bi.data());
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(br[i], re[i], 0.05) << n << " " << i;
            ASSERT_NEAR(bi[i], im[i], 0.05) << n << " " << i;
        }
    }
}

TEST(TableDrivenTransform, RoundTripScalesOnlyTheRealPart) {
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    const uint32_t n = 512;
    fs->SetBlockSize(n);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-20000.0f, 20000.0f);
    std::vector<float> x(n);
    for (uint32_t i = 0; i < n; ++i) {
        x[i] = dist(rng);
        fs->timeRe[i] = x[i];
        fs->timeIm[i] = 0.0f;
    }
    fs->TransformForward();
    // The inverse also reads the time arrays and writes the freq arrays, so the spectrum must be
    // moved back before it runs.
    for (uint32_t i = 0; i < n; ++i) {
        fs->timeRe[i] = fs->freqRe[i];
        fs->timeIm[i] = fs->freqIm[i];
    }
    fs->TransformInverse();
    // Despite its name, freqRe now holds the time signal, already divided by 512.
    for (uint32_t i = 0; i < n; ++i) ASSERT_NEAR(fs->freqRe[i], x[i], 0.1) << i;

    // The spectrum i at bin 0 is i/N everywhere; unscaled, the imaginary part shows 1.
    for (uint32_t i = 0; i < n; ++i) fs->timeRe[i] = fs->timeIm[i] = 0.0f;
    fs->timeIm[0] = 1.0f;
    fs->TransformInverse();
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(fs->freqRe[i], 0.0f) << i;
        ASSERT_NEAR(fs->freqIm[i], 1.0f, 1e-5) << i;
    }
}

TEST(TableDrivenTransform, BitReverseTable) {
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    fs->PrepareTables(8);
    // Three bits are mirrored: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110 = 6.
    const int expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fs->bitReverse[i], expected[i]) << i;
    for (uint32_t n = 2; n <= 2048; n *= 2) {
        fs->PrepareTables(n);
        const uint32_t bits = conversion::NumberOfBitsNeeded(n);
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_EQ(static_cast<uint32_t>(fs->bitReverse[i]), conversion::BitReversedIndex(i, bits)) << n << " " << i;
    }
}

TEST(TableDrivenTransform, CoefficientTables) {
    auto fs = std::make_unique<conversion::FFTSHIFTER>();
    fs->PrepareTables(256);
    // The values fit an angle of 2 pi / k, with beta its sine and alpha 1 minus its cosine: k = 4
    // gives 1 and 1, k = 2 gives alpha 2. The inverse negates the angle, which flips beta only.
    EXPECT_FLOAT_EQ(fs->betaForward[4], 1.0f);
    EXPECT_FLOAT_EQ(fs->alphaForward[4], 1.0f);
    EXPECT_FLOAT_EQ(fs->betaInverse[4], -1.0f);
    EXPECT_FLOAT_EQ(fs->alphaInverse[2], 2.0f);
    // k = 0 uses the angle 2 pi itself.
    EXPECT_NEAR(fs->betaForward[0], 0.0f, 1e-6);
    EXPECT_EQ(fs->alphaForward[0], fs->alphaInverse[0]);
}

TEST(FftMisc, NumberOfBitsNeeded) {
    EXPECT_EQ(conversion::NumberOfBitsNeeded(2), 1u);
    EXPECT_EQ(conversion::NumberOfBitsNeeded(256), 8u);
    EXPECT_EQ(conversion::NumberOfBitsNeeded(2048), 11u);
    // For a number that is not a power of two the result is the position of the lowest set bit: 12
    // = 1100 gives 2. Zero has no set bit and gives 0.
    EXPECT_EQ(conversion::NumberOfBitsNeeded(12), 2u);
    EXPECT_EQ(conversion::NumberOfBitsNeeded(1), 0u);
    EXPECT_EQ(conversion::NumberOfBitsNeeded(0), 0u);
    // Bit 0 moves to bit 10 of 11, hence 1024; in three bits 6 = 110 becomes 011 = 3.
    EXPECT_EQ(conversion::BitReversedIndex(1, 11), 1024u);
    EXPECT_EQ(conversion::BitReversedIndex(6, 3), 3u);
}

}  // namespace
