// SPDX-License-Identifier: GPL-3.0-or-later
// Octave Down's sample doubling: no images above the recording's own band,
// the same stream whatever the buffers it comes in, a steady level kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "wave/octave_doubler.h"

namespace {

std::vector<uint8_t> Bytes16(const std::vector<double>& samples) {
    std::vector<uint8_t> out;
    for (double s : samples) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(s)));
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

std::vector<double> Samples16(const std::vector<uint8_t>& bytes) {
    std::vector<double> out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8)));
    return out;
}

std::vector<uint8_t> Doubled(const std::vector<uint8_t>& in, uint32_t sampleBytes) {
    wave::OctaveDoubler doubler;
    std::vector<uint8_t> out(2 * in.size());
    doubler.Double(in.data(), static_cast<uint32_t>(in.size()), sampleBytes, out.data());
    return out;
}

// Energy above a quarter of the rate (the recording's Nyquist once doubled)
// against the whole, in dB, over a Hann-windowed stretch from `from`.
double ImageEnergyDb(const std::vector<double>& x, size_t from) {
    constexpr size_t kN = 4096;
    std::vector<double> w(kN);
    for (size_t i = 0; i < kN; ++i) w[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / kN));
    double total = 0, above = 0;
    for (size_t k = 1; k < kN / 2; ++k) {
        std::complex<double> sum = 0;
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI * static_cast<double>(k) / kN);
        std::complex<double> phase = 1;
        for (size_t i = 0; i < kN; ++i, phase *= turn) sum += w[i] * phase;
        const double e = std::norm(sum);
        total += e;
        if (k > kN / 4 + 2) above += e;  // past the window's own spread at the edge
    }
    return 10 * std::log10(above / total);
}

TEST(OctaveDoubler, LeavesNoImageAboveTheRecordingsBand) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> noise(-12000, 12000);
    std::vector<double> sawtooth, white;
    for (size_t i = 0; i < 6000; ++i) {
        sawtooth.push_back(24000.0 * (std::fmod(i * 441.0 / 22050.0, 1.0) - 0.5));  // every harmonic to Nyquist
        white.push_back(noise(random));
    }
    for (const auto* fixture : {&sawtooth, &white}) {
        SCOPED_TRACE(fixture == &sawtooth ? "sawtooth" : "white noise");
        const std::vector<double> out = Samples16(Doubled(Bytes16(*fixture), 2));
        EXPECT_LT(ImageEnergyDb(out, 1000), -70.0);  // about -90 measured
        // Repeating each sample, as before, leaves them loud: the measure sees them.
        std::vector<double> repeated;
        for (double s : *fixture) repeated.insert(repeated.end(), {s, s});
        EXPECT_GT(ImageEnergyDb(repeated, 1000), -30.0);
    }
}

// Buffers of any size give the stream fed whole: nothing restarts at a
// buffer's edge.
TEST(OctaveDoubler, CarriesItsHistoryAcrossBuffers) {
    std::vector<double> tone;
    for (size_t i = 0; i < 3000; ++i) tone.push_back(15000 * std::sin(2 * M_PI * 523.25 * i / 22050.0));
    const std::vector<uint8_t> in = Bytes16(tone);
    const std::vector<uint8_t> whole = Doubled(in, 2);
    wave::OctaveDoubler doubler;
    std::vector<uint8_t> pieces(whole.size());
    const size_t sizes[] = {2, 98, 400, 1000};
    for (size_t at = 0, i = 0; at < in.size(); at += sizes[i % 4], ++i) {
        const size_t size = std::min(sizes[i % 4], in.size() - at);
        doubler.Double(in.data() + at, static_cast<uint32_t>(size), 2, pieces.data() + 2 * at);
    }
    EXPECT_EQ(pieces, whole);
}

// A steady level stays that level from the first sample out, 8-bit and
// 16-bit: no silence while the history fills, no ripple on a constant.
TEST(OctaveDoubler, KeepsASteadyLevelFromTheStart) {
    const std::vector<uint8_t> level8(500, 200);
    EXPECT_EQ(Doubled(level8, 1), std::vector<uint8_t>(1000, 200));
    const std::vector<uint8_t> level16 = Bytes16(std::vector<double>(500, -1234));
    EXPECT_EQ(Samples16(Doubled(level16, 2)), std::vector<double>(1000, -1234));
}

// A tone well inside the band comes out at half its pitch (the doubled
// samples' rate is the recording's), delayed by the filter's half length.
TEST(OctaveDoubler, InterpolatesBetweenSamples) {
    std::vector<double> tone;
    for (size_t i = 0; i < 2000; ++i) tone.push_back(10000 * std::sin(2 * M_PI * 1000.0 * i / 22050.0));
    const std::vector<double> out = Samples16(Doubled(Bytes16(tone), 2));
    const double delay = 2.0 * wave::OctaveDoubler::Delay();
    double worst = 0;
    for (size_t m = 400; m < out.size(); ++m)
        worst = std::max(worst, std::abs(out[m] - 10000 * std::sin(2 * M_PI * 1000.0 * (m - delay) / 44100.0)));
    EXPECT_LT(worst, 10.0);
}

}  // namespace
