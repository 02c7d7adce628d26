// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/octave_doubler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wave {

namespace {

// Kaiser window's zeroth-order Bessel function.
double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

int16_t ToSample16(float v) {
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

uint8_t ToSample8(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v) + 128L, 0L, 255L)); }

}  // namespace

// At the doubled rate the recording's Nyquist is a quarter of the rate. Pass
// to 90 % of it, stop from it on: an image of the top of the recording lands
// above it, so it must already be in the stop band. Kaiser beta 8 gives about
// 80 dB there.
OctaveDoubler::OctaveDoubler()
    : onSample(kTapsPerPhase + 1), between(kTapsPerPhase), history(2 * (kTapsPerPhase + 1)) {
    constexpr int kLength = 2 * kTapsPerPhase + 1;  // odd: a whole-sample delay
    constexpr double kCutoff = 0.95 * 0.25;         // of the doubled rate
    constexpr double kBeta = 8.0;
    const double centre = (kLength - 1) / 2.0;
    std::vector<double> taps(kLength);
    for (int n = 0; n < kLength; ++n) {
        const double t = n - centre;
        const double sinc = t == 0 ? 1.0 : std::sin(2.0 * M_PI * kCutoff * t) / (2.0 * M_PI * kCutoff * t);
        const double r = t / centre;
        taps[static_cast<size_t>(n)] = 2.0 * kCutoff * sinc * BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
    }
    // Zeros stuffed between the inputs meet the even taps on an input's place
    // and the odd ones between. Each phase sums to one, so a steady level
    // stays exactly that level.
    double onSum = 0, betweenSum = 0;
    for (int n = 0; n < kLength; ++n) (n % 2 ? betweenSum : onSum) += taps[static_cast<size_t>(n)];
    for (int n = 0; n < kLength; ++n) {
        const auto v = static_cast<float>(taps[static_cast<size_t>(n)] / (n % 2 ? betweenSum : onSum));
        (n % 2 ? between : onSample)[static_cast<size_t>(n / 2)] = v;
    }
}

void OctaveDoubler::Push(float sample, float out[2]) {
    if (!primed) {
        std::fill(history.begin(), history.end(), sample);
        primed = true;
    }
    // Newest first: the run history[at .. at + kSpan) is the window.
    constexpr size_t kSpan = kTapsPerPhase + 1;
    at = (at + kSpan - 1) % kSpan;
    history[at] = history[at + kSpan] = sample;
    const float* window = history.data() + at;
    float a = onSample[kTapsPerPhase] * window[kTapsPerPhase], b = 0;
    for (size_t j = 0; j < kTapsPerPhase; ++j) {
        a += onSample[j] * window[j];
        b += between[j] * window[j];
    }
    out[0] = a;
    out[1] = b;
}

void OctaveDoubler::Double(const uint8_t* in, uint32_t bytes, uint32_t sampleBytes, uint8_t* out) {
    float pair[2];
    if (sampleBytes == 2) {
        const uint32_t whole = bytes & ~1u;
        for (uint32_t i = 0; i < whole; i += 2, out += 4) {
            const auto s = static_cast<int16_t>(static_cast<uint16_t>(in[i] | in[i + 1] << 8));
            Push(static_cast<float>(s), pair);
            for (int k = 0; k < 2; ++k) {
                const auto v = static_cast<uint16_t>(ToSample16(pair[k]));
                out[2 * k] = static_cast<uint8_t>(v & 0xFF);
                out[2 * k + 1] = static_cast<uint8_t>(v >> 8);
            }
        }
        if (bytes & 1u) out[0] = out[1] = in[whole];
        return;
    }
    for (uint32_t i = 0; i < bytes; ++i, out += 2) {
        Push(static_cast<float>(in[i]) - 128.0f, pair);
        out[0] = ToSample8(pair[0]);
        out[1] = ToSample8(pair[1]);
    }
}

}  // namespace wave
