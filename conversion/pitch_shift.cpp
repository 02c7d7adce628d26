// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/pitch_shift.h"

#include "conversion/avx2_kernels.h"
#include "conversion/simd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace conversion {

float KaiserBesselI0(float x) {
    float sum = 1.0f;
    float term = 1.0f;
    float k = 0.0f;
    do {
        k = k + 2.0f;
        term = term * x * x / (k * k);
        sum = sum + term;
    } while (!(term <= 1e-7f * sum));
    return sum;
}

PITCHSHIFT::PITCHSHIFT(const EngineMemory& memory) {
    const int32_t L = phaseCount;

    const float fp = passEdge / (L * 200.0f);
    const float fs = (200.0f - passEdge) / (L * 200.0f);
    const float delta = fs - fp;

    const float a = attenuation;
    float beta = 0.0f;
    if (a >= 50.0f) beta = static_cast<float>(0.1102 * (a - 8.71));
    else if (a >= 21.0f) beta = static_cast<float>(0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0));
    const int32_t totalTaps = 2 * static_cast<int32_t>((a - 8.0) / (28.72 * delta)) + 1;

    tapsPerPhase = totalTaps / L;
    const int32_t T = tapsPerPhase;
    const int32_t M = T * L / 2;

    // Whatever was obtained before a failure is freed by the destructor.
    coefficients = static_cast<float**>(memory.zeroed(static_cast<size_t>(L), sizeof(float*)));
    if (!coefficients) return;
    for (int32_t phase = 0; phase < L; ++phase) {
        coefficients[phase] = static_cast<float*>(memory.zeroed(static_cast<size_t>(T), sizeof(float)));
        if (!coefficients[phase]) return;
    }
    auto at = [&](int32_t p) -> float& { return coefficients[p % L][p / L]; };

    const float inverseM = 1.0f / static_cast<float>(M);
    const float inverseI0Beta = static_cast<float>(1.0 / KaiserBesselI0(beta));
    const float piOverL = static_cast<float>(std::numbers::pi / L);
    at(0) = 0.0f;
    for (int32_t p = 1; p < M; ++p) {
        const int32_t n = M - p;
        const float x = static_cast<float>(n) * inverseM;
        const float argument = static_cast<float>(beta * std::sqrt(1.0 - static_cast<double>(x) * x));
        const double w = static_cast<double>(KaiserBesselI0(argument)) * inverseI0Beta;
        const double s = (L * std::sin(n * static_cast<double>(piOverL))) / (n * std::numbers::pi);
        at(p) = static_cast<float>(w * s);
    }
    at(M) = 1.0f;
    for (int32_t e = 1; e < M; ++e) at(M + e) = at(M - e);

    float* taps = static_cast<float*>(memory.zeroed(static_cast<size_t>(L) * T, sizeof(float)));
    if (!taps) return;
    for (int32_t phase = 0; phase < L; ++phase) {
        for (int32_t m = 0; m < T; ++m) taps[phase * T + m] = coefficients[phase][T - 1 - m];
    }
    reversed = taps;
}

PITCHSHIFT::~PITCHSHIFT() {
    std::free(reversed);
    if (!coefficients) return;
    for (int32_t phase = 0; phase < phaseCount; ++phase) std::free(coefficients[phase]);
    std::free(coefficients);
}

void PITCHSHIFT::SetShift(float newSemitones) {
    semitones = newSemitones;
    step = static_cast<float>(phaseCount * std::pow(2.0, semitones * 0.0833333333));
    position = 0.0f;
}

float PITCHSHIFT::NextOutput(bool& produced) {
    const int32_t T = tapsPerPhase;
    if (position < static_cast<float>(phaseCount)) {
        const float* c = coefficients[static_cast<int32_t>(position)];
        float y = history[0] * c[T - 1];
        for (int32_t m = 1; m <= T - 2; ++m) y = y + history[m] * c[T - 1 - m];
        y = y + input * c[0];
        position = position + step;
        produced = true;
        return y;
    }
    position = position - static_cast<float>(phaseCount);
    for (int32_t i = 0; i <= T - 3; ++i) history[i] = history[i + 1];
    history[T - 2] = input;
    produced = false;
    return 0.0f;
}

namespace {

// The phase after `count` inputs from `from`; with a `seen` to fill, also the
// first count of inputs after which the phase was `watched` (0: never).
template <bool kWatch>
float WalkPhase(float from, uint32_t count, float step, float phases, float watched, uint32_t* seen) {
    const auto next = [&](float p) {
        while (p < phases) p = p + step;
        return p - phases;
    };
    if constexpr (kWatch) *seen = 0;
    const auto watch = [&](float p, uint32_t after) {
        if constexpr (kWatch) {
            if (*seen == 0 && p == watched) *seen = after;
        }
    };
    // The walk depends on the phase alone, so a phase that one input brings
    // back to itself stays (at "100%" every input starts at 0).
    if (count == 0) return from;
    if (next(from) == from) {
        watch(from, 1);
        return from;
    }

    // With a step of at least 256 (below the count) and a phase on the step's
    // grid, a sum that stays below the count is exact: the second addition of
    // an input then equals adding twice the step to the phase, and both sums
    // can be formed at once instead of one after the other.
    int exponent = 0;
    std::frexp(step, &exponent);
    const float onGrid = std::ldexp(from, 24 - exponent);
    float p = from;
    if (step >= 256.0f && step < phases && p >= 0.0f && p < phases && onGrid == std::floor(onGrid)) {
        const float twoSteps = step + step;
        for (uint32_t i = 0; i < count; ++i) {
            const float once = p + step;
            const float twice = p + twoSteps;
            p = (once < phases ? twice : once) - phases;
            watch(p, i + 1);
        }
        return p;
    }
    for (uint32_t i = 0; i < count; ++i) {
        p = next(p);
        watch(p, i + 1);
    }
    return p;
}

}  // namespace

float PITCHSHIFT::PhaseAfter(float from, uint32_t count) const {
    return WalkPhase<false>(from, count, step, static_cast<float>(phaseCount), 0.0f, nullptr);
}

float PITCHSHIFT::PhaseAfterWatching(float from, uint32_t count, float watched, uint32_t& seenAfter) const {
    return WalkPhase<true>(from, count, step, static_cast<float>(phaseCount), watched, &seenAfter);
}

uint32_t PITCHSHIFT::Schedule(uint32_t count, float& position, Work& work, uint32_t& produced,
                              uint32_t& uniform) const {
    const float phases = static_cast<float>(phaseCount);
    const uint32_t perInput = MostOutputsPerInput();
    uint32_t n = count < Work::kChunkInputs ? count : Work::kChunkInputs;
    if (n > Work::kScheduleSize / perInput) n = Work::kScheduleSize / perInput;

    const float start = position;
    uint32_t k = 0;
    uniform = 0;
    for (uint32_t i = 0; i < n; ++i) {
        while (position < phases) {
            work.scheduleStart[k] = static_cast<int32_t>(i);
            work.schedulePhase[k] = static_cast<int32_t>(position);
            ++k;
            position = position + step;
        }
        position = position - phases;
        // The phase is a function of where it starts, so from here on it repeats.
        if (i == 0 && position == start) {
            uniform = k;
            k *= n;
            break;
        }
    }
    produced = k;
    return n;
}

uint32_t PITCHSHIFT::Render(const float* line, uint32_t count, float& position, float* out, Work& work) const {
    uint32_t total = 0;
    while (count > 0) {
        uint32_t produced = 0, uniform = 0;
        const uint32_t used = Schedule(count, position, work, produced, uniform);
        ComputeOutputs(line, used, produced, uniform, work, out + total);
        total += produced;
        line += used;
        count -= used;
    }
    return total;
}

namespace {

// One output: the taps summed in their fixed order.
inline float Dot(const float* x, const float* r, int32_t taps) {
    float y = x[0] * r[0];
    for (int32_t m = 1; m < taps; ++m) y = y + x[m] * r[m];
    return y;
}

// Outputs of one phase for inputs first..first+4*kLanes-1: each lane is one
// output's own chain, and enough chains run side by side to hide the latency.
template <int kVectors>
inline void SamePhaseBatch(const float* x, const float* r, int32_t taps, float* out, uint32_t stride) {
    FloatX4 y[kVectors];
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) y[v] = LoadVector<FloatX4>(x + 4 * v) * r[0];
    for (int32_t m = 1; m < taps; ++m) {
        const float c = r[m];
#pragma GCC unroll 8
        for (int v = 0; v < kVectors; ++v) y[v] = y[v] + LoadVector<FloatX4>(x + 4 * v + m) * c;
    }
#pragma GCC unroll 8
    for (int v = 0; v < kVectors; ++v) {
        for (int l = 0; l < 4; ++l) out[(4 * v + l) * stride] = y[v][l];
    }
}

}  // namespace

void PITCHSHIFT::ComputeOutputs(const float* line, uint32_t inputs, uint32_t produced, uint32_t uniform,
                                const Work& work, float* out) const {
    const int32_t T = tapsPerPhase;

    // Every input has the same phases, so the outputs of one phase run over
    // consecutive inputs and can share each coefficient across vector lanes.
    if (uniform > 0) {
        const uint32_t perInput = uniform;
        for (uint32_t q = 0; q < perInput; ++q) {
            const float* r = reversed + work.schedulePhase[q] * T;
            uint32_t i = 0;
            for (; i + 32 <= inputs; i += 32) {
                if (useAvx2) SamePhaseBatchAvx2(line + i, r, T, out + i * perInput + q, perInput);
                else SamePhaseBatch<8>(line + i, r, T, out + i * perInput + q, perInput);
            }
            for (; i + 4 <= inputs; i += 4) SamePhaseBatch<1>(line + i, r, T, out + i * perInput + q, perInput);
            for (; i < inputs; ++i) out[i * perInput + q] = Dot(line + i, r, T);
        }
        return;
    }

    // Otherwise each output has its own phase: eight at a time, each lane
    // summing its own taps in order, where the processor has AVX2.
    uint32_t k = 0;
    if (useAvx2 && T % 8 == 0) {
        for (; k + 8 <= produced; k += 8)
            ScatteredBatchAvx2(line, work.scheduleStart + k, work.schedulePhase + k, reversed, T, out + k);
    }
    for (; k + 4 <= produced; k += 4) {
        const float* x0 = line + work.scheduleStart[k];
        const float* x1 = line + work.scheduleStart[k + 1];
        const float* x2 = line + work.scheduleStart[k + 2];
        const float* x3 = line + work.scheduleStart[k + 3];
        const float* r0 = reversed + work.schedulePhase[k] * T;
        const float* r1 = reversed + work.schedulePhase[k + 1] * T;
        const float* r2 = reversed + work.schedulePhase[k + 2] * T;
        const float* r3 = reversed + work.schedulePhase[k + 3] * T;
        float y0 = x0[0] * r0[0], y1 = x1[0] * r1[0], y2 = x2[0] * r2[0], y3 = x3[0] * r3[0];
        for (int32_t m = 1; m < T; ++m) {
            y0 = y0 + x0[m] * r0[m];
            y1 = y1 + x1[m] * r1[m];
            y2 = y2 + x2[m] * r2[m];
            y3 = y3 + x3[m] * r3[m];
        }
        out[k] = y0;
        out[k + 1] = y1;
        out[k + 2] = y2;
        out[k + 3] = y3;
    }
    for (; k < produced; ++k) out[k] = Dot(line + work.scheduleStart[k], reversed + work.schedulePhase[k] * T, T);
}

}  // namespace conversion
