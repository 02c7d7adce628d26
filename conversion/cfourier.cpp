// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/cfourier.h"

#include "conversion/sample_clamp.h"
#include "conversion/simd.h"

namespace conversion {

void CFOURIER::SetBlockSize(uint32_t n) {
    blockSize = static_cast<int32_t>(n);
    writeIndex = 0;
    readIndex = 0;
}

// Codes other than 5 to 7 keep the earlier raiseFactor, and PopBlock gives them a gain of 1.
void CFOURIER::SetMode(int32_t newCode, int32_t newSampleRate) {
    code = newCode;
    sampleRate = newSampleRate;
    if (code == 5) raiseFactor = 2.0f;
    else if (code == 6) raiseFactor = 2.5f;
    else if (code == 7) raiseFactor = 3.0f;
}

// Rounds down: 2048 points at 44100 Hz give 1857. The rate must be nonzero, so SetMode comes
// first.
int32_t CFOURIER::CutBin() const { return blockSize * 40000 / sampleRate; }

void CFOURIER::MoveBins() {
    const int32_t n = blockSize;
    const int32_t h = n / 2;
    const int32_t cut = CutBin();
    const float f = raiseFactor;

    // Descending, so every target above i has been visited (and cleared) already.
    for (int32_t i = h - 1; i >= 1; --i) {
        // The target is truncated: bin 3 at a factor of 2.5 goes to 7. Targets from h up are
        // dropped.
        const int32_t k = static_cast<int32_t>(i * f);
        if (k < h) {
            realOut[k] = realOut[i];
            imagOut[k] = imagOut[i];
        }
        if (i < cut) {
            realOut[i] = 0.0f;
            imagOut[i] = 0.0f;
        }
    }
    // At a factor of 2 the mirror bins move down, to 2j - n, so ascending order keeps each source
    // unread until its turn: with n = 16, 15 goes to 14 after 14 has gone to 12.
    for (int32_t j = h + 1; j <= n - 1; ++j) {
        const int32_t k = static_cast<int32_t>(j * f) - n;
        if (h < k && k < n) {
            realOut[k] = realOut[j];
            imagOut[k] = imagOut[j];
        }
        if (j > n - cut) {
            realOut[j] = 0.0f;
            imagOut[j] = 0.0f;
        }
    }
}

// Such a cut clears every source bin but 0 and n/2, which stay put. A block of 2 is excluded
// because its n/2 is bin 1, which is odd.
bool CFOURIER::OnlyEvenBins() const {
    return raiseFactor == 2.0f && blockSize >= 4 && CutBin() > blockSize / 2;
}

void CFOURIER::Process() {
    Transform(false, realIn, imagIn, realOut, imagOut);
    MoveBins();
    if (OnlyEvenBins()) InverseOfEvenBins();
    else Transform(true, realOut, imagOut, realIn, imagIn);
    // The results now lie in realIn, where Push also writes, so each must be popped before a Push
    // reaches its slot.
    readIndex = 0;
    writeIndex = 0;
}

namespace {

// The gain's products in double, rounded to float, four at a time.
void Scale(const float* in, float* out, uint32_t count, double gain) {
    const DoubleX4 g = {gain, gain, gain, gain};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const DoubleX4 p = __builtin_convertvector(LoadVector<FloatX4>(in + i), DoubleX4) * g;
        StoreVector(out + i, __builtin_convertvector(p, FloatX4));
    }
    // Pop's single sample comes straight here, with the same double product as the vectors.
    for (; i < count; ++i) out[i] = static_cast<float>(in[i] * gain);
}

}  // namespace

float CFOURIER::Pop() {
    float v;
    PopBlock(&v, 1);
    return v;
}

void CFOURIER::PopBlock(float* out, uint32_t count) {
    const float* in = realIn + readIndex;
    const double gain = code == 5 ? 1.15 : code == 6 ? 1.6 : code == 7 ? 1.8 : 1.0;
    if (gain != 1.0) {
        Scale(in, out, count, gain);
        in = out;
    }
    ClampSamples(in, out, count);
    readIndex += static_cast<int32_t>(count);
}

}  // namespace conversion
