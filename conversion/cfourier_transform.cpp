// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>

#include "conversion/cfourier.h"
#include "conversion/fftmisc.h"
#include "conversion/simd.h"
#include "conversion/avx2_kernels.h"

namespace conversion {

void CFOURIER::Prepare() {
    const uint32_t n = static_cast<uint32_t>(blockSize);
    const uint32_t bits = NumberOfBitsNeeded(n);
    for (uint32_t i = 0; i < n; ++i) reversedIndex[i] = static_cast<uint16_t>(BitReversedIndex(i, bits));
    for (uint32_t i = 0; i < n / 2; ++i) halfReversedIndex[i] = static_cast<uint16_t>(BitReversedIndex(i, bits - 1));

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

namespace {

// Four butterflies, lane by lane: (j, k) becomes (j + w k, j - w k), the
// products and sums in double, each result rounded to float.
struct Pair4 {
    FloatX4 re, im;
};

[[gnu::always_inline]] inline void Butterfly4(const DoubleX4& wr, const DoubleX4& wi, Pair4& j, Pair4& k) {
    const DoubleX4 rk = __builtin_convertvector(k.re, DoubleX4);
    const DoubleX4 ik = __builtin_convertvector(k.im, DoubleX4);
    const DoubleX4 rj = __builtin_convertvector(j.re, DoubleX4);
    const DoubleX4 ij = __builtin_convertvector(j.im, DoubleX4);
    const DoubleX4 tr = wr * rk - wi * ik;
    const DoubleX4 ti = wr * ik + wi * rk;
    k.re = __builtin_convertvector(rj - tr, FloatX4);
    k.im = __builtin_convertvector(ij - ti, FloatX4);
    j.re = __builtin_convertvector(rj + tr, FloatX4);
    j.im = __builtin_convertvector(ij + ti, FloatX4);
}

// The stages and the inverse's scaling, in place on the permuted block.
void Stages(float* outRe, float* outIm, uint32_t n, const double* twRe, const double* twIm, bool inverse) {
    uint32_t size = 2;
    if (n >= 8) {
        // The first two stages have groups shorter than a vector: four groups
        // of size 2, then two of size 4, go through one vector at a time.
        const DoubleX4 w1r = {twRe[0], twRe[0], twRe[0], twRe[0]};
        const DoubleX4 w1i = {twIm[0], twIm[0], twIm[0], twIm[0]};
        const DoubleX4 w2r = {twRe[1], twRe[2], twRe[1], twRe[2]};
        const DoubleX4 w2i = {twIm[1], twIm[2], twIm[1], twIm[2]};
        for (uint32_t g = 0; g < n; g += 8) {
            const FloatX4 ar = LoadVector<FloatX4>(outRe + g), br = LoadVector<FloatX4>(outRe + g + 4);
            const FloatX4 ai = LoadVector<FloatX4>(outIm + g), bi = LoadVector<FloatX4>(outIm + g + 4);
            Pair4 j = {__builtin_shufflevector(ar, br, 0, 2, 4, 6), __builtin_shufflevector(ai, bi, 0, 2, 4, 6)};
            Pair4 k = {__builtin_shufflevector(ar, br, 1, 3, 5, 7), __builtin_shufflevector(ai, bi, 1, 3, 5, 7)};
            Butterfly4(w1r, w1i, j, k);
            // Back to memory order (j0 k0 j1 k1 | j2 k2 j3 k3), then take the
            // size-4 groups' halves (x0 x1 | x2 x3) of each.
            const FloatX4 cr = __builtin_shufflevector(j.re, k.re, 0, 4, 1, 5), dr = __builtin_shufflevector(j.re, k.re, 2, 6, 3, 7);
            const FloatX4 ci = __builtin_shufflevector(j.im, k.im, 0, 4, 1, 5), di = __builtin_shufflevector(j.im, k.im, 2, 6, 3, 7);
            Pair4 j2 = {__builtin_shufflevector(cr, dr, 0, 1, 4, 5), __builtin_shufflevector(ci, di, 0, 1, 4, 5)};
            Pair4 k2 = {__builtin_shufflevector(cr, dr, 2, 3, 6, 7), __builtin_shufflevector(ci, di, 2, 3, 6, 7)};
            Butterfly4(w2r, w2i, j2, k2);
            StoreVector(outRe + g, __builtin_shufflevector(j2.re, k2.re, 0, 1, 4, 5));
            StoreVector(outRe + g + 4, __builtin_shufflevector(j2.re, k2.re, 2, 3, 6, 7));
            StoreVector(outIm + g, __builtin_shufflevector(j2.im, k2.im, 0, 1, 4, 5));
            StoreVector(outIm + g + 4, __builtin_shufflevector(j2.im, k2.im, 2, 3, 6, 7));
        }
        size = 8;
    }

    for (; size <= n; size <<= 1) {
        const uint32_t half = size / 2;
        const double* wRe = twRe + half - 1;
        const double* wIm = twIm + half - 1;
        for (uint32_t g = 0; g < n; g += size) {
            float* reJ = outRe + g;
            float* imJ = outIm + g;
            float* reK = reJ + half;
            float* imK = imJ + half;
            uint32_t b = 0;
            for (; b + 4 <= half; b += 4) {
                Pair4 j = {LoadVector<FloatX4>(reJ + b), LoadVector<FloatX4>(imJ + b)};
                Pair4 k = {LoadVector<FloatX4>(reK + b), LoadVector<FloatX4>(imK + b)};
                Butterfly4(LoadVector<DoubleX4>(wRe + b), LoadVector<DoubleX4>(wIm + b), j, k);
                StoreVector(reJ + b, j.re);
                StoreVector(imJ + b, j.im);
                StoreVector(reK + b, k.re);
                StoreVector(imK + b, k.im);
            }
            for (; b < half; ++b) {
                const double wr = wRe[b];
                const double wi = wIm[b];
                const double tr = wr * reK[b] - wi * imK[b];
                const double ti = wr * imK[b] + wi * reK[b];
                reK[b] = static_cast<float>(reJ[b] - tr);
                imK[b] = static_cast<float>(imJ[b] - ti);
                reJ[b] = static_cast<float>(reJ[b] + tr);
                imJ[b] = static_cast<float>(imJ[b] + ti);
            }
        }
    }

    if (inverse) {
        const double divisor = n;
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const DoubleX4 r = __builtin_convertvector(LoadVector<FloatX4>(outRe + i), DoubleX4) / divisor;
            const DoubleX4 m = __builtin_convertvector(LoadVector<FloatX4>(outIm + i), DoubleX4) / divisor;
            StoreVector(outRe + i, __builtin_convertvector(r, FloatX4));
            StoreVector(outIm + i, __builtin_convertvector(m, FloatX4));
        }
        for (; i < n; ++i) {
            outRe[i] = static_cast<float>(outRe[i] / divisor);
            outIm[i] = static_cast<float>(outIm[i] / divisor);
        }
    }
}

}  // namespace

void CFOURIER::Transform(bool inverse, const float* re, const float* im, float* outRe, float* outIm) {
    if (preparedSize != blockSize) Prepare();
    TransformPoints(static_cast<uint32_t>(blockSize), reversedIndex, inverse, inverse, re, im, outRe, outIm);
}

void CFOURIER::TransformPoints(uint32_t n, const uint16_t* reversed, bool inverse, bool scale, const float* re,
                               const float* im, float* outRe, float* outIm) {
    // A stage's twiddles do not depend on the block size, so the tables serve any n up to it.
    const double* twRe = twiddleRe[inverse ? 1 : 0];
    const double* twIm = twiddleIm[inverse ? 1 : 0];
    if (useAvx2 && n >= 8) {
        TransformAvx2(re, im, reversed, outRe, outIm, n, twRe, twIm, scale);
        return;
    }
    // The reversal is its own inverse, so the scatter can be read as a gather.
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t i = reversed[j];
        outRe[j] = re[i];
        outIm[j] = im[i];
    }
    Stages(outRe, outIm, n, twRe, twIm, scale);
}

void CFOURIER::InverseOfEvenBins() {
    if (preparedSize != blockSize) Prepare();
    const uint32_t n = static_cast<uint32_t>(blockSize);
    const uint32_t h = n / 2;
    // The even bins go where the second half of the output will be copied to.
    float* evenRe = realIn + h;
    float* evenIm = imagIn + h;
    for (uint32_t m = 0; m < h; ++m) {
        evenRe[m] = realOut[2 * m];
        evenIm[m] = imagOut[2 * m];
    }
    TransformPoints(h, halfReversedIndex, true, false, evenRe, evenIm, realIn, imagIn);
    // Divided by the whole size: n is a power of two, so the float product by
    // 1/n is the double quotient rounded to float, as in Transform.
    const float scale = 1.0f / static_cast<float>(n);
    for (uint32_t i = 0; i < h; ++i) {
        realIn[i] = realIn[i] * scale;
        imagIn[i] = imagIn[i] * scale;
    }
    std::copy_n(realIn, h, realIn + h);
    std::copy_n(imagIn, h, imagIn + h);
}

}  // namespace conversion
