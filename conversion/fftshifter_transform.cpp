#include <cmath>

#include "conversion/fftshifter.h"

void FFTSHIFTER::PrepareTables(uint32_t n) {
    uint32_t j = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        bitReverse[i] = static_cast<int32_t>(j);
        uint32_t m = n / 2;
        while (m >= 1 && m <= j) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    bitReverse[n - 1] = static_cast<int32_t>(n - 1);

    for (uint32_t k = 0; k <= n; ++k) {
        const float theta = k == 0 ? 6.2831850f : static_cast<float>(6.2831852 / k);
        const double s = std::sin(0.5 * theta);
        alphaForward[k] = static_cast<float>(2.0 * s * s);
        betaForward[k] = static_cast<float>(std::sin(static_cast<double>(theta)));
    }
    for (uint32_t k = 0; k <= n; ++k) {
        const float theta = k == 0 ? -6.2831850f : static_cast<float>(-6.2831852 / k);
        const double s = std::sin(0.5 * theta);
        alphaInverse[k] = static_cast<float>(2.0 * s * s);
        betaInverse[k] = static_cast<float>(std::sin(static_cast<double>(theta)));
    }
}

void FFTSHIFTER::Stages(const float* alphaTable, const float* betaTable) {
    const uint32_t n = blockSize;
    uint32_t half = 1;
    for (uint32_t size = 2; size <= n; size <<= 1) {
        const float alpha = alphaTable[size];
        const float beta = betaTable[size];
        for (uint32_t g = 0; g < n; g += size) {
            float wr = 1.0f;
            float wi = 0.0f;
            for (uint32_t k0 = 0; k0 < half; ++k0) {
                const uint32_t j = g + k0;
                const uint32_t k = j + half;
                const float tr = wr * freqRe[k] - wi * freqIm[k];
                const float ti = wr * freqIm[k] + wi * freqRe[k];
                freqRe[k] = freqRe[j] - tr;
                freqIm[k] = freqIm[j] - ti;
                freqRe[j] = freqRe[j] + tr;
                freqIm[j] = freqIm[j] + ti;
                const float t = alpha * wr + beta * wi;
                wi = wi - (alpha * wi - beta * wr);
                wr = wr - t;
            }
        }
        half = size;
    }
}

void FFTSHIFTER::TransformForward() {
    for (uint32_t i = 0; i < blockSize; ++i) {
        freqRe[bitReverse[i]] = timeRe[i];
        freqIm[bitReverse[i]] = timeIm[i];
    }
    Stages(alphaForward, betaForward);
}

void FFTSHIFTER::TransformInverse() {
    for (uint32_t i = 0; i < blockSize; ++i) {
        freqRe[bitReverse[i]] = timeRe[i];
        freqIm[bitReverse[i]] = timeIm[i];
    }
    Stages(alphaInverse, betaInverse);
    const float divisor = static_cast<float>(blockSize);
    for (uint32_t i = 0; i < blockSize; ++i) freqRe[i] = freqRe[i] / divisor;
}
