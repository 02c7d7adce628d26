// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measures of a converted tone: how clean its spectrum is and where its
// strongest partial lies. Shared by the quality benchmark and the conversion tests.
#include <cstdint>
#include <vector>

// Energy within 25 cents of the wanted partials against everything else, in
// dB, over a Blackman-Harris-windowed stretch from the middle of `samples`.
double CleanDb(const std::vector<float>& samples, int rate, const std::vector<double>& wanted);
// The same over stretches between attacks, each windowed on its own, with the
// partials that sound in it; the power of all stretches summed.
struct Span {
    int64_t from = 0, to = 0;  // samples
    std::vector<double> wanted;
};
double CleanDbBetween(const std::vector<float>& samples, int rate, const std::vector<Span>& spans);
// Frequency of the strongest spectral peak of the same stretch, in Hz.
double StrongestPartialHz(const std::vector<float>& samples, int rate);
// Cents of `hz` above `reference`.
double Cents(double hz, double reference);

// Sample index at which |x| first reaches `share` of the peak of [from, to).
int64_t PeakShareCrossing(const std::vector<float>& samples, int64_t from, int64_t to, float share);

// Decoding of the headerless PCM files (8-bit unsigned or 16-bit signed).
std::vector<float> DecodePcm(const std::vector<uint8_t>& bytes, uint32_t bytesPerSample);
std::vector<uint8_t> EncodePcm16(const std::vector<float>& samples);
