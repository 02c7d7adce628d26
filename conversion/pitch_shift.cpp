#include "conversion/pitch_shift.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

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

namespace {

// Runs before main, with no window system yet: the message goes to standard error.
[[noreturn]] void OutOfMemory() {
    std::fputs("Error!: No memory! Exiting program\n", stderr);
    std::exit(1);
}

}  // namespace

PITCHSHIFT::PITCHSHIFT() {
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

    coefficients = static_cast<float**>(std::calloc(static_cast<size_t>(L), sizeof(float*)));
    if (!coefficients) OutOfMemory();
    for (int32_t phase = 0; phase < L; ++phase) {
        coefficients[phase] = static_cast<float*>(std::calloc(static_cast<size_t>(T), sizeof(float)));
        if (!coefficients[phase]) OutOfMemory();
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
}

PITCHSHIFT::~PITCHSHIFT() {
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
