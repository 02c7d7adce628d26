// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/analysis/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

using Spectrum = std::vector<double>;  // power per bin, 0 .. L/2

// Transforms in place with no scaling, so magnitudes grow with the length; callers use only ratios
// or the place of a peak. The length must be a power of two, since both the reordering and the
// passes halve or double it.
void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Here j is i with its bits reversed, counted up from the top bit: for n = 8, i = 1, 2, 3
    // gives j = 4, 2, 6. Testing i < j swaps each pair once; without it a second swap would undo
    // the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len, so the passes
    // must run from short to long.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Blackman-Harris over x[from, from + count), zero-padded to `padded` points
// (a power of two, at least count). Its side lobes lie below -92 dB, so a
// clean tone measures clean.
Spectrum WindowedSpectrum(const std::vector<float>& x, size_t from, size_t count, size_t padded) {
    // Starts as zeros, so whatever lies past count is the padding.
    std::vector<std::complex<double>> a(padded);
    for (size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
        const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) - 0.01168 * std::cos(3 * phase);
        a[i] = w * x[from + i];
    }
    Fft(a);
    Spectrum power(padded / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
    return power;
}

// The largest power of two that fits in the middle 80%, at most 65536 points.
Spectrum MiddleSpectrum(const std::vector<float>& x, size_t& length) {
    // 1000 samples allow 800, so length becomes 512 and the stretch starts at 244, clear of the
    // start and end of the sound.
    length = 1;
    while (length * 2 <= x.size() * 8 / 10 && length < 65536) length *= 2;
    return WindowedSpectrum(x, (x.size() - length) / 2, length, length);
}

// Power within and outside the bands of the wanted partials: the window's
// main lobe (four bins of `lobeHz` either side) or 25 cents of drift, the wider.
void SplitPower(const Spectrum& power, double binHz, double lobeHz, const std::vector<double>& wanted, double& in, double& out) {
    // Marking bins first counts a bin once even where the bands of two partials overlap.
    std::vector<bool> inBand(power.size(), false);
    for (double f : wanted) {
        // At 44100 Hz and 65536 points the lobe term is about 3 Hz; 25 cents at 440 Hz is about
        // 6.3 Hz and wins, while at 100 Hz the lobe does.
        const double low = std::min(f * std::pow(2.0, -25.0 / 1200), f - 4.5 * lobeHz);
        const double high = std::max(f * std::pow(2.0, 25.0 / 1200), f + 4.5 * lobeHz);
        for (size_t k = 0; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * binHz;
            if (hz >= low && hz <= high) inBand[k] = true;
        }
    }
    // Adds to in and out without clearing them, which lets CleanDbBetween sum over its spans; the
    // caller sets them to zero.
    for (size_t k = 0; k < power.size(); ++k) (inBand[k] ? in : out) += power[k];
}

}  // namespace

double CleanDb(const std::vector<float>& samples, int rate, const std::vector<double>& wanted) {
    size_t length = 0;
    const Spectrum power = MiddleSpectrum(samples, length);
    const double binHz = static_cast<double>(rate) / static_cast<double>(length);
    double in = 0, out = 0;
    SplitPower(power, binHz, binHz, wanted, in, out);
    // The tiny terms keep the logarithm finite when either side is zero; silence comes out as 0
    // dB.
    return 10 * std::log10((in + 1e-30) / (out + 1e-30));
}

// Powers are summed before the ratio is taken, so long or loud stretches weigh more than short or
// quiet ones. If no span is usable the result is 0 dB.
double CleanDbBetween(const std::vector<float>& samples, int rate, const std::vector<Span>& spans) {
    double in = 0, out = 0;
    for (const Span& span : spans) {
        const int64_t from = std::max<int64_t>(span.from, 0);
        const int64_t to = std::min<int64_t>(span.to, static_cast<int64_t>(samples.size()));
        if (to - from < 64) continue;
        const auto count = static_cast<size_t>(to - from);
        // At least twice the stretch: 1000 samples are padded to 2048.
        size_t padded = 1;
        while (padded < 2 * count) padded *= 2;
        const Spectrum power = WindowedSpectrum(samples, static_cast<size_t>(from), count, padded);
        // Padding narrows the bin spacing but not the window's main lobe, which depends on the
        // real sample count; hence the two different widths.
        SplitPower(power, static_cast<double>(rate) / static_cast<double>(padded), static_cast<double>(rate) / static_cast<double>(count),
                   span.wanted, in, out);
    }
    return 10 * std::log10((in + 1e-30) / (out + 1e-30));
}

double StrongestPartialHz(const std::vector<float>& samples, int rate) {
    size_t length = 0;
    const Spectrum power = MiddleSpectrum(samples, length);
    // The first and last bins are left out so that the peak has a neighbour on both sides.
    size_t peak = 1;
    for (size_t k = 1; k + 1 < power.size(); ++k)
        if (power[k] > power[peak]) peak = k;
    // Parabola through the log magnitudes around the peak.
    const double a = std::log(power[peak - 1] + 1e-30), b = std::log(power[peak] + 1e-30),
                 c = std::log(power[peak + 1] + 1e-30);
    // A fraction of a bin, towards the stronger neighbour: logs 1, 2, 1.5 give 0.5 * -0.5 / -1.5,
    // about +0.17.
    const double offset = 0.5 * (a - c) / (a - 2 * b + c);
    return (static_cast<double>(peak) + offset) * rate / static_cast<double>(length);
}

double Cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// The peak is measured first, then the range is scanned again from its start. In silence the
// threshold is zero, so the start itself is returned.
int64_t PeakShareCrossing(const std::vector<float>& samples, int64_t from, int64_t to, float share) {
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, static_cast<int64_t>(samples.size()));
    float peak = 0;
    for (int64_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(samples[i]));
    int64_t i = from;
    while (i < to && std::fabs(samples[i]) < share * peak) ++i;
    // Equals `to` when no sample reaches the threshold, as with a share above 1.
    return i;
}

std::vector<float> DecodePcm(const std::vector<uint8_t>& bytes, uint32_t bytesPerSample) {
    std::vector<float> samples;
    if (bytesPerSample == 1) {
        // Brought to the 16-bit scale: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
        for (uint8_t b : bytes) samples.push_back(static_cast<float>((static_cast<int>(b) - 128) * 256));
    } else {
        // Any width other than 1 is read as 16-bit, low byte first; an odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return samples;
}

std::vector<uint8_t> EncodePcm16(const std::vector<float>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (float v : samples) {
        // Clamped before the cast, so that 40000 becomes 32767 instead of wrapping to a negative
        // value.
        const auto s = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}
