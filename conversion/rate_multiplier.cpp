// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/rate_multiplier.h"

#include <cmath>
#include <numbers>

namespace conversion {

namespace {

constexpr uint32_t kHalfWidth = 64;  // lower-rate samples either side: a 0.1 band of transition
constexpr double kBeta = 10.0;       // Kaiser shape for about 100 dB of stop band
constexpr double kCutoff = 0.95;     // of the lower Nyquist frequency

double BesselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 50 && term > 1e-12 * sum; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Sum of h[i] x[i]; eight running sums, so that the compiler may use vector
// instructions without reordering any one sum.
float Dot(const float* h, const float* x, size_t count) {
    float lanes[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8)
        for (size_t l = 0; l < 8; ++l) lanes[l] += h[i + l] * x[i + l];
    float sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    for (; i < count; ++i) sum += h[i] * x[i];
    return sum;
}

// Keeps a filter's input from sample `base` on, dropping what it no longer needs.
void Compact(std::vector<float>& history, int64_t& base, int64_t firstNeeded) {
    const int64_t drop = firstNeeded - base;
    if (drop < 4096 || drop * 2 < static_cast<int64_t>(history.size())) return;
    history.erase(history.begin(), history.begin() + drop);
    base = firstNeeded;
}

}  // namespace

RateFilter::RateFilter(uint32_t factor) : factor_(factor < 1 ? 1 : factor), halfWidth_(kHalfWidth) {
    const int64_t reach = int64_t{halfWidth_} * factor_;
    taps_.resize(static_cast<size_t>(2 * reach + 1));
    for (int64_t m = -reach; m <= reach; ++m) {
        const double x = kCutoff * static_cast<double>(m) / factor_;
        const double sinc = m == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double r = static_cast<double>(m) / static_cast<double>(reach);
        const double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - r * r))) / BesselI0(kBeta);
        taps_[static_cast<size_t>(m + reach)] = static_cast<float>(sinc * window);
    }
}

Upsampler::Upsampler(uint32_t factor) : filter_(factor), base_(-int64_t{filter_.halfWidth()} + 1) {
    const uint32_t L = filter_.factor(), K = filter_.halfWidth();
    // Output q·L + p takes inputs q-K+1 ... q+K: tap (q-j)·L + p for input j.
    phases_.resize(size_t{L} * 2 * K);
    for (uint32_t p = 0; p < L; ++p) {
        double sum = 0;
        for (uint32_t i = 0; i < 2 * K; ++i) {
            const int64_t m = (int64_t{K} - 1 - i) * L + p;
            const float tap = m >= -int64_t{K} * L ? filter_.At(m) : 0.0f;
            phases_[size_t{p} * 2 * K + i] = tap;
            sum += tap;
        }
        // Each phase passes a steady level unchanged.
        for (uint32_t i = 0; i < 2 * K; ++i) phases_[size_t{p} * 2 * K + i] = static_cast<float>(phases_[size_t{p} * 2 * K + i] / sum);
    }
    history_.assign(K - 1, 0.0f);
}

void Upsampler::Push(const float* in, size_t count, std::vector<float>& out) {
    history_.insert(history_.end(), in, in + count);
    const uint32_t L = filter_.factor(), K = filter_.halfWidth();
    const int64_t last = base_ + static_cast<int64_t>(history_.size()) - 1;  // newest input
    for (; next_ + K <= last; ++next_) {
        const float* x = history_.data() + (next_ - K + 1 - base_);
        for (uint32_t p = 0; p < L; ++p) {
            out.push_back(Dot(phases_.data() + size_t{p} * 2 * K, x, 2 * K));
        }
    }
    Compact(history_, base_, next_ - K + 1);
}

Downsampler::Downsampler(uint32_t factor) : filter_(factor), base_(-int64_t{filter_.halfWidth()} * filter_.factor()) {
    const int64_t reach = int64_t{filter_.halfWidth()} * filter_.factor();
    // Output m takes inputs m·L - reach ... m·L + reach: tap m·L - n for input n.
    taps_.resize(static_cast<size_t>(2 * reach + 1));
    double sum = 0;
    for (int64_t i = 0; i <= 2 * reach; ++i) sum += filter_.At(reach - i);
    for (int64_t i = 0; i <= 2 * reach; ++i) taps_[static_cast<size_t>(i)] = static_cast<float>(filter_.At(reach - i) / sum);
    history_.assign(static_cast<size_t>(reach), 0.0f);
}

void Downsampler::Emit(std::vector<float>& out, int64_t available) {
    const int64_t L = filter_.factor(), reach = int64_t{filter_.halfWidth()} * L;
    const int64_t last = base_ + static_cast<int64_t>(history_.size()) - 1;
    for (; next_ * L + reach <= last && next_ * L < available; ++next_) {
        const float* x = history_.data() + (next_ * L - reach - base_);
        if (discard_ > 0) --discard_;
        else out.push_back(Dot(taps_.data(), x, taps_.size()));
    }
    Compact(history_, base_, next_ * L - reach);
}

void Downsampler::Push(const float* in, size_t count, std::vector<float>& out) {
    history_.insert(history_.end(), in, in + count);
    received_ += static_cast<int64_t>(count);
    Emit(out, received_);
}

void Downsampler::Finish(std::vector<float>& out) {
    const int64_t reach = int64_t{filter_.halfWidth()} * filter_.factor();
    if (received_ == 0) return;
    // Odd mirror: x[N-1+k] = 2 x[N-1] - x[N-1-k], with the history's own silence beyond its start.
    const int64_t lastIndex = static_cast<int64_t>(history_.size()) - 1;
    const float pivot = history_[static_cast<size_t>(lastIndex)];
    for (int64_t k = 1; k <= reach; ++k) {
        const float mirrored = lastIndex - k >= 0 ? history_[static_cast<size_t>(lastIndex - k)] : 0.0f;
        history_.push_back(2 * pivot - mirrored);
    }
    Emit(out, received_);
}

void FaintNoise::AddTo(float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // xorshift32: the same noise every run, so a run is repeatable.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        values[i] += level_ * (static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
}

}  // namespace conversion
