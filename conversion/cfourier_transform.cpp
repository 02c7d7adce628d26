#include <cmath>

#include "conversion/cfourier.h"
#include "conversion/fftmisc.h"

void CFOURIER::Transform(bool inverse, const float* re, const float* im, float* outRe, float* outIm) const {
    const uint32_t n = static_cast<uint32_t>(blockSize);
    double angle = 6.283185307179586;
    if (inverse) angle = -angle;

    const uint32_t bits = NumberOfBitsNeeded(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = BitReversedIndex(i, bits);
        outRe[j] = re[i];
        outIm[j] = im[i];
    }

    uint32_t half = 1;
    for (uint32_t size = 2; size <= n; size <<= 1) {
        const double delta = angle / size;
        const double s = std::sin(0.5 * delta);
        const double alpha = 2.0 * s * s;
        const double beta = std::sin(delta);
        for (uint32_t g = 0; g < n; g += size) {
            double wr = 1.0;
            double wi = 0.0;
            for (uint32_t k0 = 0; k0 < half; ++k0) {
                const uint32_t j = g + k0;
                const uint32_t k = j + half;
                const double tr = wr * outRe[k] - wi * outIm[k];
                const double ti = wr * outIm[k] + wi * outRe[k];
                outRe[k] = static_cast<float>(outRe[j] - tr);
                outIm[k] = static_cast<float>(outIm[j] - ti);
                outRe[j] = static_cast<float>(outRe[j] + tr);
                outIm[j] = static_cast<float>(outIm[j] + ti);
                const double t = alpha * wr + beta * wi;
                wi = wi - (alpha * wi - beta * wr);
                wr = wr - t;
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
