// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line_resampler.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <numeric>

#include "platform/cd_line.h"

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Zero crossings of the sinc either side: enough to keep the images of a
// downsampling some 70 dB down.
constexpr double kZeroCrossings = 10.0;
// The pass band ends a little below the new Nyquist frequency, so the
// transition band lies under it.
constexpr double kPassFraction = 0.92;

}  // namespace

void LineResampler::Open(uint32_t rate) {
    rate_ = rate;
    const uint32_t g = std::gcd(rate, static_cast<uint32_t>(kCdLineRate));
    up_ = rate / g;
    down_ = kCdLineRate / g;
    if (rate == static_cast<uint32_t>(kCdLineRate)) {
        half_ = 0;
        cutoff_ = 0.5;
    } else {
        cutoff_ = 0.5 * kPassFraction * std::min(1.0, static_cast<double>(rate) / kCdLineRate);
        half_ = static_cast<int64_t>(std::ceil(kZeroCrossings / (2.0 * cutoff_)));
        half_ = std::min<int64_t>(half_, static_cast<int64_t>(kHistory / 2) - 2);
    }
    const size_t taps = static_cast<size_t>(2 * half_ + 1);
    tabled_ = uint64_t{up_} * taps <= kTableCap;
    if (tabled_) {
        for (uint32_t p = 0; p < up_; ++p) {
            float sum = 0;
            for (int64_t j = 0; j <= 2 * half_; ++j) sum += table_[p * taps + static_cast<size_t>(j)] = Weight(p, j);
            // Unity gain at DC: silence stays silence and a level stays its level.
            for (size_t j = 0; j < taps && sum != 0; ++j) table_[p * taps + j] /= sum;
        }
    }
    Reset();
}

void LineResampler::Reset() {
    pushed_ = made_ = 0;
    std::fill(std::begin(history_), std::end(history_), 0.0f);
}

// Tap j of phase p weighs frame floor(t) - half + j for the sample at t.
float LineResampler::Weight(uint32_t phase, int64_t tap) const {
    if (half_ == 0) return 1.0f;
    const double x = static_cast<double>(tap - half_) - static_cast<double>(phase) / up_;
    if (std::abs(x) >= static_cast<double>(half_)) return 0.0f;
    const double arg = 2.0 * cutoff_ * x;
    const double sinc = x == 0 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
    const double w = 0.42 + 0.5 * std::cos(kPi * x / half_) + 0.08 * std::cos(2.0 * kPi * x / half_);
    return static_cast<float>(2.0 * cutoff_ * sinc * w);
}

void LineResampler::Push(float mono) { history_[pushed_++ % kHistory] = mono; }

bool LineResampler::Next(bool ending, float* out) {
    const uint64_t position = made_ * down_;
    const uint64_t centre = position / up_;
    const auto phase = static_cast<uint32_t>(position % up_);
    if (ending ? centre >= pushed_ : centre + static_cast<uint64_t>(half_) >= pushed_) return false;
    const size_t taps = static_cast<size_t>(2 * half_ + 1);
    float sum = 0;
    float norm = 0;
    for (int64_t j = 0; j <= 2 * half_; ++j) {
        const int64_t frame = static_cast<int64_t>(centre) - half_ + j;
        const float w = tabled_ ? table_[phase * taps + static_cast<size_t>(j)] : Weight(phase, j);
        norm += w;
        if (frame < 0 || static_cast<uint64_t>(frame) >= pushed_) continue;
        sum += w * history_[static_cast<uint64_t>(frame) % kHistory];
    }
    *out = tabled_ || norm == 0 ? sum : sum / norm;
    ++made_;
    return true;
}

}  // namespace platform
