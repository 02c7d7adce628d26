// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>

#include "conversion/avx2_kernels.h"
#include "conversion/fftshifter.h"
#include "conversion/simd.h"

namespace conversion {

// Builds the tables for one block size and runs a radix-2 transform on them. PrepareTables fills
// the bit-reversed order, then the sine terms, and from those the twiddles of both directions, so
// it must run before a transform and again when n changes. Transform scatters the time arrays into
// the freq arrays in bit-reversed order, then merges groups of 2, 4, 8 and so on up to n in place.
// The inverse takes the other twiddle set and divides the real part afterwards.
void FFTSHIFTER::PrepareTables(uint32_t n) {
    uint32_t j = 0;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        bitReverse[i] = static_cast<int32_t>(j);
        // Adds one to j at its top bit and carries downward: for n = 8, j runs 0, 4, 2, 6, 1, 5,
        // 3.
        uint32_t m = n / 2;
        while (m >= 1 && m <= j) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    bitReverse[n - 1] = static_cast<int32_t>(n - 1);

    for (uint32_t k = 0; k <= n; ++k) {
        // Entry 0 has no k to divide by and takes a full turn; the twiddles below read only
        // entries 2, 4, 8 up to n.
        const float theta = k == 0 ? 6.2831850f : static_cast<float>(6.2831852 / k);
        const double s = std::sin(0.5 * theta);
        // Twice the squared sine of the half angle equals 1 - cos(theta), without the digits that
        // subtraction loses at small angles.
        alphaForward[k] = static_cast<float>(2.0 * s * s);
        betaForward[k] = static_cast<float>(std::sin(static_cast<double>(theta)));
    }
    for (uint32_t k = 0; k <= n; ++k) {
        const float theta = k == 0 ? -6.2831850f : static_cast<float>(-6.2831852 / k);
        const double s = std::sin(0.5 * theta);
        alphaInverse[k] = static_cast<float>(2.0 * s * s);
        betaInverse[k] = static_cast<float>(std::sin(static_cast<double>(theta)));
    }

    // Every group of a stage starts again at (1, 0), so one run serves them all.
    for (int direction = 0; direction < 2; ++direction) {
        const float* alphaTable = direction ? alphaInverse : alphaForward;
        const float* betaTable = direction ? betaInverse : betaForward;
        for (uint32_t size = 2; size <= n; size <<= 1) {
            const uint32_t half = size / 2;
            const float alpha = alphaTable[size];
            const float beta = betaTable[size];
            float wr = 1.0f;
            float wi = 0.0f;
            for (uint32_t b = 0; b < half; ++b) {
                // Halves of 1, 2 and 4 take slots 0, 1 to 2 and 3 to 6, so all stages together
                // fill n - 1 slots.
                twiddleRe[direction][half - 1 + b] = wr;
                twiddleIm[direction][half - 1 + b] = wi;
                // t is worked out before wi changes, so both new values come from the old pair.
                const float t = alpha * wr + beta * wi;
                wi = wi - (alpha * wi - beta * wr);
                wr = wr - t;
            }
        }
    }
}

void FFTSHIFTER::Transform(int direction) {
    const uint32_t n = blockSize;
    const float* twRe = twiddleRe[direction];
    const float* twIm = twiddleIm[direction];
    if (useAvx2 && n >= 8) {
        FloatTransformAvx2(timeRe, timeIm, bitReverse, freqRe, freqIm, n, twRe, twIm);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        freqRe[bitReverse[i]] = timeRe[i];
        freqIm[bitReverse[i]] = timeIm[i];
    }
    for (uint32_t size = 2; size <= n; size <<= 1) {
        const uint32_t half = size / 2;
        const float* wRe = twRe + half - 1;
        const float* wIm = twIm + half - 1;
        for (uint32_t g = 0; g < n; g += size) {
            float* reJ = freqRe + g;
            float* imJ = freqIm + g;
            float* reK = reJ + half;
            float* imK = imJ + half;
            uint32_t b = 0;
            for (; b + 4 <= half; b += 4) {
                const FloatX4 wr = LoadVector<FloatX4>(wRe + b), wi = LoadVector<FloatX4>(wIm + b);
                const FloatX4 rk = LoadVector<FloatX4>(reK + b), ik = LoadVector<FloatX4>(imK + b);
                const FloatX4 rj = LoadVector<FloatX4>(reJ + b), ij = LoadVector<FloatX4>(imJ + b);
                const FloatX4 tr = wr * rk - wi * ik;
                const FloatX4 ti = wr * ik + wi * rk;
                StoreVector(reK + b, rj - tr);
                StoreVector(imK + b, ij - ti);
                StoreVector(reJ + b, rj + tr);
                StoreVector(imJ + b, ij + ti);
            }
            for (; b < half; ++b) {
                const float wr = wRe[b];
                const float wi = wIm[b];
                const float tr = wr * reK[b] - wi * imK[b];
                const float ti = wr * imK[b] + wi * reK[b];
                // The K half is written first because it still needs the old J values.
                reK[b] = reJ[b] - tr;
                imK[b] = imJ[b] - ti;
                reJ[b] = reJ[b] + tr;
                imJ[b] = imJ[b] + ti;
            }
        }
    }
}

void FFTSHIFTER::TransformForward() { Transform(0); }

void FFTSHIFTER::TransformInverse() {
    Transform(1);
    const float divisor = static_cast<float>(blockSize);
    // PopBlock reads freqRe alone, so freqIm can stay unscaled.
    for (uint32_t i = 0; i < blockSize; ++i) freqRe[i] = freqRe[i] / divisor;
}

}  // namespace conversion
