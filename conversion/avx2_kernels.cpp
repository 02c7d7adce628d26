// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/avx2_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace conversion {

// Set before main, so the processor's features are read explicitly first.
bool useAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

namespace {

struct Pair {
    __m128 re, im;
};

[[gnu::target("avx2"), gnu::always_inline]] inline void Butterfly(__m256d wr, __m256d wi, Pair& j, Pair& k) {
    const __m256d rk = _mm256_cvtps_pd(k.re);
    const __m256d ik = _mm256_cvtps_pd(k.im);
    const __m256d rj = _mm256_cvtps_pd(j.re);
    const __m256d ij = _mm256_cvtps_pd(j.im);
    const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(wr, rk), _mm256_mul_pd(wi, ik));
    const __m256d ti = _mm256_add_pd(_mm256_mul_pd(wr, ik), _mm256_mul_pd(wi, rk));
    k.re = _mm256_cvtpd_ps(_mm256_sub_pd(rj, tr));
    k.im = _mm256_cvtpd_ps(_mm256_sub_pd(ij, ti));
    j.re = _mm256_cvtpd_ps(_mm256_add_pd(rj, tr));
    j.im = _mm256_cvtpd_ps(_mm256_add_pd(ij, ti));
}

}  // namespace

[[gnu::target("avx2")]] void TransformAvx2(const float* srcRe, const float* srcIm, const uint16_t* reversed,
                                           float* re, float* im, uint32_t n, const double* twRe, const double* twIm,
                                           bool inverse) {
    // Sizes 2 and 4 together, eight values at a time.
    const __m256d w1r = _mm256_set1_pd(twRe[0]);
    const __m256d w1i = _mm256_set1_pd(twIm[0]);
    const __m256d w2r = _mm256_setr_pd(twRe[1], twRe[2], twRe[1], twRe[2]);
    const __m256d w2i = _mm256_setr_pd(twIm[1], twIm[2], twIm[1], twIm[2]);
    // The permutation is read straight into the first butterflies: the eight
    // values of a group of 8 come from reversed[g] + reversed3(t) * n / 8.
    const uint32_t m = n / 8;
    for (uint32_t g = 0; g < n; g += 8) {
        const float* r = srcRe + reversed[g];
        const float* i = srcIm + reversed[g];
        Pair j = {_mm_setr_ps(r[0], r[2 * m], r[m], r[3 * m]), _mm_setr_ps(i[0], i[2 * m], i[m], i[3 * m])};
        Pair k = {_mm_setr_ps(r[4 * m], r[6 * m], r[5 * m], r[7 * m]),
                  _mm_setr_ps(i[4 * m], i[6 * m], i[5 * m], i[7 * m])};
        Butterfly(w1r, w1i, j, k);
        // (x0 x2 x4 x6), (x1 x3 x5 x7) -> (x0 x1 x4 x5), (x2 x3 x6 x7)
        const __m128 loR = _mm_unpacklo_ps(j.re, k.re), hiR = _mm_unpackhi_ps(j.re, k.re);
        const __m128 loI = _mm_unpacklo_ps(j.im, k.im), hiI = _mm_unpackhi_ps(j.im, k.im);
        Pair j2 = {_mm_movelh_ps(loR, hiR), _mm_movelh_ps(loI, hiI)};
        Pair k2 = {_mm_movehl_ps(hiR, loR), _mm_movehl_ps(hiI, loI)};
        Butterfly(w2r, w2i, j2, k2);
        _mm_storeu_ps(re + g, _mm_movelh_ps(j2.re, k2.re));
        _mm_storeu_ps(re + g + 4, _mm_movehl_ps(k2.re, j2.re));
        _mm_storeu_ps(im + g, _mm_movelh_ps(j2.im, k2.im));
        _mm_storeu_ps(im + g + 4, _mm_movehl_ps(k2.im, j2.im));
    }

    // Two stages per pass over memory: each group of 4h goes through the
    // size-2h butterflies and then the size-4h ones while still in registers.
    // Every butterfly is the same as one stage at a time, as no two in a stage
    // share an element.
    uint32_t size = 8;
    for (; 2 * size <= n; size <<= 2) {
        const uint32_t h = size / 2;
        const double* w1Re = twRe + h - 1;
        const double* w1Im = twIm + h - 1;
        const double* w2Re = twRe + size - 1;
        const double* w2Im = twIm + size - 1;
        for (uint32_t g = 0; g < n; g += 2 * size) {
            float* r0 = re + g;
            float* i0 = im + g;
            for (uint32_t b = 0; b < h; b += 4) {
                Pair q0 = {_mm_loadu_ps(r0 + b), _mm_loadu_ps(i0 + b)};
                Pair q1 = {_mm_loadu_ps(r0 + h + b), _mm_loadu_ps(i0 + h + b)};
                Pair q2 = {_mm_loadu_ps(r0 + 2 * h + b), _mm_loadu_ps(i0 + 2 * h + b)};
                Pair q3 = {_mm_loadu_ps(r0 + 3 * h + b), _mm_loadu_ps(i0 + 3 * h + b)};
                const __m256d ar = _mm256_loadu_pd(w1Re + b), ai = _mm256_loadu_pd(w1Im + b);
                Butterfly(ar, ai, q0, q1);
                Butterfly(ar, ai, q2, q3);
                Butterfly(_mm256_loadu_pd(w2Re + b), _mm256_loadu_pd(w2Im + b), q0, q2);
                Butterfly(_mm256_loadu_pd(w2Re + h + b), _mm256_loadu_pd(w2Im + h + b), q1, q3);
                _mm_storeu_ps(r0 + b, q0.re);
                _mm_storeu_ps(i0 + b, q0.im);
                _mm_storeu_ps(r0 + h + b, q1.re);
                _mm_storeu_ps(i0 + h + b, q1.im);
                _mm_storeu_ps(r0 + 2 * h + b, q2.re);
                _mm_storeu_ps(i0 + 2 * h + b, q2.im);
                _mm_storeu_ps(r0 + 3 * h + b, q3.re);
                _mm_storeu_ps(i0 + 3 * h + b, q3.im);
            }
        }
    }
    // An odd count of stages leaves the last one on its own.
    if (size <= n) {
        const uint32_t half = size / 2;
        const double* wRe = twRe + half - 1;
        const double* wIm = twIm + half - 1;
        for (uint32_t b = 0; b < half; b += 4) {
            Pair j = {_mm_loadu_ps(re + b), _mm_loadu_ps(im + b)};
            Pair k = {_mm_loadu_ps(re + half + b), _mm_loadu_ps(im + half + b)};
            Butterfly(_mm256_loadu_pd(wRe + b), _mm256_loadu_pd(wIm + b), j, k);
            _mm_storeu_ps(re + b, j.re);
            _mm_storeu_ps(im + b, j.im);
            _mm_storeu_ps(re + half + b, k.re);
            _mm_storeu_ps(im + half + b, k.im);
        }
    }

    if (inverse) {
        // n is a power of two, so the quotient in double is exact and its
        // rounding to float is the float product by 1/n: the same bits.
        const __m256 scale = _mm256_set1_ps(1.0f / static_cast<float>(n));
        for (uint32_t i = 0; i < n; i += 8) {
            _mm256_storeu_ps(re + i, _mm256_mul_ps(_mm256_loadu_ps(re + i), scale));
            _mm256_storeu_ps(im + i, _mm256_mul_ps(_mm256_loadu_ps(im + i), scale));
        }
    }
}

[[gnu::target("avx2")]] void SamePhaseBatchAvx2(const float* x, const float* r, int32_t taps, float* out,
                                                uint32_t stride) {
    const __m256 c0 = _mm256_set1_ps(r[0]);
    __m256 y0 = _mm256_mul_ps(_mm256_loadu_ps(x), c0);
    __m256 y1 = _mm256_mul_ps(_mm256_loadu_ps(x + 8), c0);
    __m256 y2 = _mm256_mul_ps(_mm256_loadu_ps(x + 16), c0);
    __m256 y3 = _mm256_mul_ps(_mm256_loadu_ps(x + 24), c0);
    for (int32_t m = 1; m < taps; ++m) {
        const __m256 c = _mm256_set1_ps(r[m]);
        y0 = _mm256_add_ps(y0, _mm256_mul_ps(_mm256_loadu_ps(x + m), c));
        y1 = _mm256_add_ps(y1, _mm256_mul_ps(_mm256_loadu_ps(x + 8 + m), c));
        y2 = _mm256_add_ps(y2, _mm256_mul_ps(_mm256_loadu_ps(x + 16 + m), c));
        y3 = _mm256_add_ps(y3, _mm256_mul_ps(_mm256_loadu_ps(x + 24 + m), c));
    }
    alignas(32) float lanes[32];
    _mm256_store_ps(lanes, y0);
    _mm256_store_ps(lanes + 8, y1);
    _mm256_store_ps(lanes + 16, y2);
    _mm256_store_ps(lanes + 24, y3);
    for (int i = 0; i < 32; ++i) out[i * stride] = lanes[i];
}

namespace {

// The products of taps t..t+7 of eight outputs, turned so that c[i] holds in
// lane j output j's product of tap t + i.
[[gnu::target("avx2"), gnu::always_inline]] inline void TurnedProducts(const float* const (&x)[8],
                                                                     const float* const (&r)[8], int32_t t,
                                                                     __m256 (&c)[8]) {
    __m256 p[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) p[j] = _mm256_mul_ps(_mm256_loadu_ps(x[j] + t), _mm256_loadu_ps(r[j] + t));
    const __m256 a0 = _mm256_unpacklo_ps(p[0], p[1]), a1 = _mm256_unpackhi_ps(p[0], p[1]);
    const __m256 a2 = _mm256_unpacklo_ps(p[2], p[3]), a3 = _mm256_unpackhi_ps(p[2], p[3]);
    const __m256 a4 = _mm256_unpacklo_ps(p[4], p[5]), a5 = _mm256_unpackhi_ps(p[4], p[5]);
    const __m256 a6 = _mm256_unpacklo_ps(p[6], p[7]), a7 = _mm256_unpackhi_ps(p[6], p[7]);
    const __m256 b0 = _mm256_shuffle_ps(a0, a2, 0x44), b1 = _mm256_shuffle_ps(a0, a2, 0xEE);
    const __m256 b2 = _mm256_shuffle_ps(a1, a3, 0x44), b3 = _mm256_shuffle_ps(a1, a3, 0xEE);
    const __m256 b4 = _mm256_shuffle_ps(a4, a6, 0x44), b5 = _mm256_shuffle_ps(a4, a6, 0xEE);
    const __m256 b6 = _mm256_shuffle_ps(a5, a7, 0x44), b7 = _mm256_shuffle_ps(a5, a7, 0xEE);
    c[0] = _mm256_permute2f128_ps(b0, b4, 0x20);
    c[1] = _mm256_permute2f128_ps(b1, b5, 0x20);
    c[2] = _mm256_permute2f128_ps(b2, b6, 0x20);
    c[3] = _mm256_permute2f128_ps(b3, b7, 0x20);
    c[4] = _mm256_permute2f128_ps(b0, b4, 0x31);
    c[5] = _mm256_permute2f128_ps(b1, b5, 0x31);
    c[6] = _mm256_permute2f128_ps(b2, b6, 0x31);
    c[7] = _mm256_permute2f128_ps(b3, b7, 0x31);
}

template <int32_t kTaps>
[[gnu::target("avx2"), gnu::always_inline]] inline void ScatteredBatch(const float* line, const int32_t* starts,
                                                                     const int32_t* phases, const float* taps_,
                                                                     int32_t taps, float* out) {
    const int32_t count = kTaps > 0 ? kTaps : taps;
    const float* x[8];
    const float* r[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        x[j] = line + starts[j];
        r[j] = taps_ + phases[j] * count;
    }
    __m256 c[8];
    TurnedProducts(x, r, 0, c);
    // The first product starts each sum (0 + product would turn -0 into +0).
    __m256 y = c[0];
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i) y = _mm256_add_ps(y, c[i]);
#pragma GCC unroll 4
    for (int32_t t = 8; t < count; t += 8) {
        TurnedProducts(x, r, t, c);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) y = _mm256_add_ps(y, c[i]);
    }
    _mm256_storeu_ps(out, y);
}

}  // namespace

[[gnu::target("avx2")]] void ScatteredBatchAvx2(const float* line, const int32_t* starts, const int32_t* phases,
                                                const float* taps_, int32_t taps, float* out) {
    if (taps == 24) ScatteredBatch<24>(line, starts, phases, taps_, taps, out);
    else ScatteredBatch<0>(line, starts, phases, taps_, taps, out);
}

namespace {

// Eight float butterflies: k = j - w*k and j = j + w*k, the product's terms
// in their fixed order.
[[gnu::target("avx2"), gnu::always_inline]] inline void FloatButterflies(__m256 wr, __m256 wi, __m256& rj, __m256& ij,
                                                                       __m256& rk, __m256& ik) {
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, rk), _mm256_mul_ps(wi, ik));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, ik), _mm256_mul_ps(wi, rk));
    rk = _mm256_sub_ps(rj, tr);
    ik = _mm256_sub_ps(ij, ti);
    rj = _mm256_add_ps(rj, tr);
    ij = _mm256_add_ps(ij, ti);
}

// One stage whose butterflies lie inside the vector: every lane gets its
// butterfly's j and k, so the j lanes keep the sum and the k lanes the
// difference, each worked out exactly as on its own.
template <int kLanes>
[[gnu::target("avx2"), gnu::always_inline]] inline void InVectorStage(__m256 rj, __m256 ij, __m256 rk, __m256 ik,
                                                                    __m256 wr, __m256 wi, __m256& re, __m256& im) {
    const __m256 tr = _mm256_sub_ps(_mm256_mul_ps(wr, rk), _mm256_mul_ps(wi, ik));
    const __m256 ti = _mm256_add_ps(_mm256_mul_ps(wr, ik), _mm256_mul_ps(wi, rk));
    re = _mm256_blend_ps(_mm256_add_ps(rj, tr), _mm256_sub_ps(rj, tr), kLanes);
    im = _mm256_blend_ps(_mm256_add_ps(ij, ti), _mm256_sub_ps(ij, ti), kLanes);
}

}  // namespace

[[gnu::target("avx2")]] void FloatTransformAvx2(const float* srcRe, const float* srcIm, const int32_t* reversed,
                                                float* re, float* im, uint32_t n, const float* twRe,
                                                const float* twIm) {
    // Sizes 2, 4 and 8 in registers, one group of 8 at a time. The
    // permutation is read straight into them: value t of the group at g comes
    // from reversed[g] + reversed3(t) * n / 8.
    const __m256 w1r = _mm256_set1_ps(twRe[0]), w1i = _mm256_set1_ps(twIm[0]);
    const __m256 w2r = _mm256_setr_ps(twRe[1], twRe[2], twRe[1], twRe[2], twRe[1], twRe[2], twRe[1], twRe[2]);
    const __m256 w2i = _mm256_setr_ps(twIm[1], twIm[2], twIm[1], twIm[2], twIm[1], twIm[2], twIm[1], twIm[2]);
    const __m256 w3r = _mm256_setr_ps(twRe[3], twRe[4], twRe[5], twRe[6], twRe[3], twRe[4], twRe[5], twRe[6]);
    const __m256 w3i = _mm256_setr_ps(twIm[3], twIm[4], twIm[5], twIm[6], twIm[3], twIm[4], twIm[5], twIm[6]);
    const uint32_t m = n / 8;
    for (uint32_t g = 0; g < n; g += 8) {
        const float* r = srcRe + reversed[g];
        const float* i = srcIm + reversed[g];
        __m256 vr = _mm256_setr_ps(r[0], r[4 * m], r[2 * m], r[6 * m], r[m], r[5 * m], r[3 * m], r[7 * m]);
        __m256 vi = _mm256_setr_ps(i[0], i[4 * m], i[2 * m], i[6 * m], i[m], i[5 * m], i[3 * m], i[7 * m]);
        InVectorStage<0xAA>(_mm256_moveldup_ps(vr), _mm256_moveldup_ps(vi), _mm256_movehdup_ps(vr),
                            _mm256_movehdup_ps(vi), w1r, w1i, vr, vi);
        InVectorStage<0xCC>(_mm256_shuffle_ps(vr, vr, 0x44), _mm256_shuffle_ps(vi, vi, 0x44),
                            _mm256_shuffle_ps(vr, vr, 0xEE), _mm256_shuffle_ps(vi, vi, 0xEE), w2r, w2i, vr, vi);
        InVectorStage<0xF0>(_mm256_permute2f128_ps(vr, vr, 0x00), _mm256_permute2f128_ps(vi, vi, 0x00),
                            _mm256_permute2f128_ps(vr, vr, 0x11), _mm256_permute2f128_ps(vi, vi, 0x11), w3r, w3i,
                            vr, vi);
        _mm256_storeu_ps(re + g, vr);
        _mm256_storeu_ps(im + g, vi);
    }

    // Then two stages per pass over memory: each group of 4h goes through the
    // size-2h butterflies and then the size-4h ones while still in registers.
    // No two butterflies of a stage share an element, so the order does not
    // change a bit.
    uint32_t size = 16;
    for (; 2 * size <= n; size <<= 2) {
        const uint32_t h = size / 2;
        const float* aRe = twRe + h - 1;
        const float* aIm = twIm + h - 1;
        const float* bRe = twRe + size - 1;
        const float* bIm = twIm + size - 1;
        for (uint32_t g = 0; g < n; g += 2 * size) {
            float* r0 = re + g;
            float* i0 = im + g;
            for (uint32_t b = 0; b < h; b += 8) {
                __m256 r[4], i[4];
                for (int q = 0; q < 4; ++q) {
                    r[q] = _mm256_loadu_ps(r0 + q * h + b);
                    i[q] = _mm256_loadu_ps(i0 + q * h + b);
                }
                const __m256 ar = _mm256_loadu_ps(aRe + b), ai = _mm256_loadu_ps(aIm + b);
                FloatButterflies(ar, ai, r[0], i[0], r[1], i[1]);
                FloatButterflies(ar, ai, r[2], i[2], r[3], i[3]);
                FloatButterflies(_mm256_loadu_ps(bRe + b), _mm256_loadu_ps(bIm + b), r[0], i[0], r[2], i[2]);
                FloatButterflies(_mm256_loadu_ps(bRe + h + b), _mm256_loadu_ps(bIm + h + b), r[1], i[1], r[3], i[3]);
                for (int q = 0; q < 4; ++q) {
                    _mm256_storeu_ps(r0 + q * h + b, r[q]);
                    _mm256_storeu_ps(i0 + q * h + b, i[q]);
                }
            }
        }
    }
    // An odd count of stages leaves the last one on its own.
    if (size <= n) {
        const uint32_t half = size / 2;
        const float* wRe = twRe + half - 1;
        const float* wIm = twIm + half - 1;
        for (uint32_t b = 0; b < half; b += 8) {
            __m256 rj = _mm256_loadu_ps(re + b), ij = _mm256_loadu_ps(im + b);
            __m256 rk = _mm256_loadu_ps(re + half + b), ik = _mm256_loadu_ps(im + half + b);
            FloatButterflies(_mm256_loadu_ps(wRe + b), _mm256_loadu_ps(wIm + b), rj, ij, rk, ik);
            _mm256_storeu_ps(re + b, rj);
            _mm256_storeu_ps(im + b, ij);
            _mm256_storeu_ps(re + half + b, rk);
            _mm256_storeu_ps(im + half + b, ik);
        }
    }
}

namespace {

// Truncated toward zero; above the range 32767, below it -32767, not a number 0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ClipSamples(__m256 v) {
    const __m256 over = _mm256_cmp_ps(v, _mm256_set1_ps(32767.0f), _CMP_GT_OQ);
    const __m256 under = _mm256_cmp_ps(v, _mm256_set1_ps(-32768.0f), _CMP_LT_OQ);
    const __m256 number = _mm256_cmp_ps(v, v, _CMP_EQ_OQ);
    // Only values in range (or zero) reach the conversion.
    const __m256 inRange = _mm256_and_ps(v, _mm256_andnot_ps(_mm256_or_ps(over, under), number));
    __m256i s = _mm256_cvttps_epi32(inRange);
    s = _mm256_blendv_epi8(s, _mm256_set1_epi32(32767), _mm256_castps_si256(over));
    return _mm256_blendv_epi8(s, _mm256_set1_epi32(-32767), _mm256_castps_si256(under));
}

// Sixteen clipped values as 16-bit samples in their order (the pack works per half).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Pack16(const float* v) {
    const __m256i packed = _mm256_packs_epi32(ClipSamples(_mm256_loadu_ps(v)), ClipSamples(_mm256_loadu_ps(v + 8)));
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

}  // namespace

[[gnu::target("avx2")]] uint32_t EncodeAvx2(const float* v, uint32_t n, int32_t sampleBytes, uint8_t* bytes) {
    uint32_t i = 0;
    if (sampleBytes == 2) {
        for (; i + 16 <= n; i += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + 2 * i), Pack16(v + i));
    } else {
        // The high byte of each sample, offset to unsigned.
        for (; i + 32 <= n; i += 32) {
            const __m256i first = _mm256_srai_epi16(Pack16(v + i), 8);
            const __m256i second = _mm256_srai_epi16(Pack16(v + i + 16), 8);
            const __m256i ordered = _mm256_permute4x64_epi64(_mm256_packs_epi16(first, second), 0xD8);
            const __m256i offset = _mm256_xor_si256(ordered, _mm256_set1_epi8(static_cast<char>(0x80)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + i), offset);
        }
    }
    return i;
}

#else

// Other processors always take the plain versions.
bool useAvx2 = false;
void TransformAvx2(const float*, const float*, const uint16_t*, float*, float*, uint32_t, const double*, const double*,
                   bool) {}
void SamePhaseBatchAvx2(const float*, const float*, int32_t, float*, uint32_t) {}
void ScatteredBatchAvx2(const float*, const int32_t*, const int32_t*, const float*, int32_t, float*) {}
void FloatTransformAvx2(const float*, const float*, const int32_t*, float*, float*, uint32_t, const float*,
                        const float*) {}
uint32_t EncodeAvx2(const float*, uint32_t, int32_t, uint8_t*) { return 0; }

#endif

}  // namespace conversion
