// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inner loops of the conversion written for AVX2, chosen at run time where
// the processor has it. Each does the same operations in the same order as
// its plain version (no fused multiply-add), so it gives the same bits.
#include <cstdint>

namespace conversion {

// The double transform for n >= 8: (srcRe, srcIm) permuted by `reversed` into
// (re, im), which are not the sources, then the stages and scaling.
void TransformAvx2(const float* srcRe, const float* srcIm, const uint16_t* reversed, float* re, float* im, uint32_t n,
                   const double* twRe, const double* twIm, bool inverse);

// The table-driven transform (all in float) for n >= 8: (srcRe, srcIm)
// permuted by `reversed` into (re, im), which are not the sources, then the
// stages; no scaling.
void FloatTransformAvx2(const float* srcRe, const float* srcIm, const int32_t* reversed, float* re, float* im,
                        uint32_t n, const float* twRe, const float* twIm);

// Outputs of one phase for 32 consecutive inputs: out[i * stride] is the sum of
// x[i + m] * r[m] over m = 0..taps-1, in that order.
void SamePhaseBatchAvx2(const float* x, const float* r, int32_t taps, float* out, uint32_t stride);

// Eight outputs of their own phases: out[j] is the sum of x[m] * r[m] over
// m = 0..taps-1, in that order, with x = line + starts[j] and
// r = taps_ + phases[j] * taps. taps is a multiple of 8.
void ScatteredBatchAvx2(const float* line, const int32_t* starts, const int32_t* phases, const float* taps_,
                        int32_t taps, float* out);

// The first values of `n` clipped and encoded as GETSEND::Encode does, in
// the target's width (1 or 2 bytes), sixteen or thirty-two at a time; how
// many it did (the rest are the caller's).
uint32_t EncodeAvx2(const float* v, uint32_t n, int32_t sampleBytes, uint8_t* bytes);

// Whether the AVX2 versions run: true where the processor has AVX2. Tests
// clear it to check that the plain versions give the same bits.
extern bool useAvx2;

}  // namespace conversion
