// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectral pitch raise for the steps "100%" to "200%": a double-precision
// transform, every bin moved to its raised frequency, gain on the way out.
#include <cstdint>

namespace conversion {

constexpr int kMaxBlockSize = 2048;

class CFOURIER {
public:
    int32_t code = 0;
    float raiseFactor = 0.0f;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t sampleRate = 0;
    int32_t blockSize = 0;
    float realIn[kMaxBlockSize] = {};
    float imagIn[kMaxBlockSize] = {};
    float realOut[kMaxBlockSize] = {};
    float imagOut[kMaxBlockSize] = {};

    void SetBlockSize(uint32_t n);
    void SetMode(int32_t newCode, int32_t newSampleRate);
    void Push(float sample) {
        realIn[writeIndex] = sample;
        imagIn[writeIndex] = 0.0f;
        ++writeIndex;
    }
    void Process();
    float Pop();
    // `count` Pops into `out`.
    void PopBlock(float* out, uint32_t count);

    // Radix-2 transform of blockSize points with the positive exponent forward;
    // the inverse divides both outputs by N. Output arrays are not the inputs.
    void Transform(bool inverse, const float* re, const float* im, float* outRe, float* outIm);

    // The bin moves of Process on (realOut, imagOut), exposed for tests.
    void MoveBins();
    // Whether MoveBins leaves every odd bin empty: a raise by exactly 2 whose
    // cut lies above half the block.
    bool OnlyEvenBins() const;
    // The inverse of (realOut, imagOut) into (realIn, imagIn) when every odd
    // bin is zero: then the first half of the permuted spectrum is the half-size
    // transform of the even bins, the second half is all zeros, and the last
    // stage adds a zero to each value, so the output is that half twice. The
    // same values as Transform(true, ...), zeros possibly of the other sign.
    void InverseOfEvenBins();

    // What Transform would work out afresh for every block, kept for the size
    // it was made for: the bit reversal, and each stage's twiddles from the
    // same recurrence (so the values are the same to the last bit).
    int32_t preparedSize = 0;
    uint16_t reversedIndex[kMaxBlockSize] = {};
    uint16_t halfReversedIndex[kMaxBlockSize / 2] = {};  // the same for half the size
    double twiddleRe[2][kMaxBlockSize] = {};  // [inverse][half - 1 + n]
    double twiddleIm[2][kMaxBlockSize] = {};

private:
    void Prepare();
    // MoveBins clears the bins below this one and their mirror images.
    int32_t CutBin() const;
    // n points permuted by `reversed` (made for n), divided by n when `scale`.
    void TransformPoints(uint32_t n, const uint16_t* reversed, bool inverse, bool scale, const float* re,
                         const float* im, float* outRe, float* outIm);
};

}  // namespace conversion
