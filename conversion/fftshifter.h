// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectral pitch raise for the steps "20%" to "50%": a single-precision,
// table-driven transform and a bin index map of 12/10, 13/10, 14/10 or 15/10.
#include <cstdint>

#include "conversion/cfourier.h"
#include "conversion/sample_clamp.h"

namespace conversion {

class FFTSHIFTER {
public:
    int32_t code = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    uint32_t blockSize = 0;
    int32_t bitReverse[kMaxBlockSize] = {};
    float timeRe[kMaxBlockSize] = {};
    float freqRe[kMaxBlockSize] = {};
    float timeIm[kMaxBlockSize] = {};
    float freqIm[kMaxBlockSize] = {};
    float alphaForward[kMaxBlockSize + 1] = {};
    float betaForward[kMaxBlockSize + 1] = {};
    float alphaInverse[kMaxBlockSize + 1] = {};
    float betaInverse[kMaxBlockSize + 1] = {};

    void SetBlockSize(uint32_t n);
    void SetMode(int32_t newCode, int32_t sampleRate);
    void Push(float sample) {
        timeRe[writeIndex] = sample;
        timeIm[writeIndex] = 0.0f;
        ++writeIndex;
    }
    void Process();
    float Pop() {
        float v;
        PopBlock(&v, 1);
        return v;
    }
    // `count` Pops into `out`.
    void PopBlock(float* out, uint32_t count) {
        ClampSamples(freqRe + readIndex, out, count);
        readIndex += static_cast<int32_t>(count);
    }

    // Permutation and recurrence tables for block size n; no sine calls per block after this.
    void PrepareTables(uint32_t n);
    // (timeRe, timeIm) -> spectrum in (freqRe, freqIm), positive exponent, unscaled.
    void TransformForward();
    // Spectrum in (timeRe, timeIm) -> (freqRe, freqIm); only freqRe is divided by N.
    void TransformInverse();

    // The bin moves of Process: from the spectrum S in (freqRe, freqIm) into the
    // destination T in (timeRe, timeIm), which starts as a copy of S.
    void MoveBins();

    // Each stage's twiddles from the recurrence, worked out by PrepareTables
    // once instead of in every group of every block (the same values).
    float twiddleRe[2][kMaxBlockSize] = {};  // [inverse][half - 1 + n]
    float twiddleIm[2][kMaxBlockSize] = {};

private:
    // (timeRe, timeIm) permuted into (freqRe, freqIm), then the stages in place.
    void Transform(int direction);
};

}  // namespace conversion
