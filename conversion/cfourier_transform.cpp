#include <cmath>

#include "conversion/cfourier.h"
#include "conversion/fftmisc.h"
#include "conversion/simd.h"

void CFOURIER::Prepare() {
    const uint32_t n = static_cast<uint32_t>(blockSize);
    const uint32_t bits = NumberOfBitsNeeded(n);
    for (uint32_t i = 0; i < n; ++i) reversedIndex[i] = static_cast<uint16_t>(BitReversedIndex(i, bits));

    for (int inverse = 0; inverse < 2; ++inverse) {
        double angle = 6.283185307179586;
        if (inverse) angle = -angle;
        uint32_t half = 1;
        for (uint32_t size = 2; size <= n; size <<= 1) {
            const double delta = angle / size;
            const double s = std::sin(0.5 * delta);
            const double alpha = 2.0 * s * s;
            const double beta = std::sin(delta);
            // Every group of the stage starts again at (1, 0), so one run serves them all.
            double wr = 1.0;
            double wi = 0.0;
            for (uint32_t k = 0; k < half; ++k) {
                twiddleRe[inverse][half - 1 + k] = wr;
                twiddleIm[inverse][half - 1 + k] = wi;
                const double t = alpha * wr + beta * wi;
                wi = wi - (alpha * wi - beta * wr);
                wr = wr - t;
            }
            half = size;
        }
    }
    preparedSize = blockSize;
}

void CFOURIER::Transform(bool inverse, const float* re, const float* im, float* outRe, float* outIm) {
    if (preparedSize != blockSize) Prepare();
    const uint32_t n = static_cast<uint32_t>(blockSize);
    const int direction = inverse ? 1 : 0;

    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = reversedIndex[i];
        outRe[j] = re[i];
        outIm[j] = im[i];
    }

    uint32_t half = 1;
    for (uint32_t size = 2; size <= n; size <<= 1) {
        const double* twRe = twiddleRe[direction] + half - 1;
        const double* twIm = twiddleIm[direction] + half - 1;
        for (uint32_t g = 0; g < n; g += size) {
            float* reJ = outRe + g;
            float* imJ = outIm + g;
            float* reK = reJ + half;
            float* imK = imJ + half;
            uint32_t b = 0;
            for (; b + 4 <= half; b += 4) {
                const DoubleX4 wr = LoadVector<DoubleX4>(twRe + b);
                const DoubleX4 wi = LoadVector<DoubleX4>(twIm + b);
                const DoubleX4 rk = __builtin_convertvector(LoadVector<FloatX4>(reK + b), DoubleX4);
                const DoubleX4 ik = __builtin_convertvector(LoadVector<FloatX4>(imK + b), DoubleX4);
                const DoubleX4 rj = __builtin_convertvector(LoadVector<FloatX4>(reJ + b), DoubleX4);
                const DoubleX4 ij = __builtin_convertvector(LoadVector<FloatX4>(imJ + b), DoubleX4);
                const DoubleX4 tr = wr * rk - wi * ik;
                const DoubleX4 ti = wr * ik + wi * rk;
                StoreVector(reK + b, __builtin_convertvector(rj - tr, FloatX4));
                StoreVector(imK + b, __builtin_convertvector(ij - ti, FloatX4));
                StoreVector(reJ + b, __builtin_convertvector(rj + tr, FloatX4));
                StoreVector(imJ + b, __builtin_convertvector(ij + ti, FloatX4));
            }
            for (; b < half; ++b) {
                const double wr = twRe[b];
                const double wi = twIm[b];
                const double tr = wr * reK[b] - wi * imK[b];
                const double ti = wr * imK[b] + wi * reK[b];
                reK[b] = static_cast<float>(reJ[b] - tr);
                imK[b] = static_cast<float>(imJ[b] - ti);
                reJ[b] = static_cast<float>(reJ[b] + tr);
                imJ[b] = static_cast<float>(imJ[b] + ti);
            }
        }
        half = size;
    }

    if (inverse) {
        const double divisor = n;
        for (uint32_t i = 0; i < n; ++i) {
            outRe[i] = static_cast<float>(outRe[i] / divisor);
            outIm[i] = static_cast<float>(outIm[i] / divisor);
        }
    }
}
