// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-number changes of sample rate for the Studio engine, which stretches
// low-rate recordings at a higher rate, where the stretcher is much cleaner.
// Both filters are linear-phase windowed sincs with the delay taken out:
// input sample j lands on output sample j × factor (up) or j / factor (down).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace conversion {

// Taps of a Kaiser-windowed sinc at the higher rate, passing to 0.9 of the
// lower rate's Nyquist frequency and stopping (about 100 dB) from it on.
class RateFilter {
public:
    explicit RateFilter(uint32_t factor);
    uint32_t factor() const { return factor_; }
    uint32_t halfWidth() const { return halfWidth_; }  // in lower-rate samples
    // The tap at `m` higher-rate samples from the centre, |m| <= halfWidth × factor.
    float At(int64_t m) const { return taps_[static_cast<size_t>(m + int64_t{halfWidth_} * factor_)]; }

private:
    uint32_t factor_;
    uint32_t halfWidth_;
    std::vector<float> taps_;
};

class Upsampler {
public:
    explicit Upsampler(uint32_t factor);
    // Takes `count` samples; appends every output that the filter can already
    // see past (it looks halfWidth() input samples ahead). Silence before the start.
    void Push(const float* in, size_t count, std::vector<float>& out);
    uint32_t lookAhead() const { return filter_.halfWidth(); }

private:
    RateFilter filter_;
    std::vector<float> phases_;   // per output phase, 2 × halfWidth taps, oldest input first
    std::vector<float> history_;  // input from sample `base_` on
    int64_t base_;
    int64_t next_ = 0;            // the next input sample whose outputs are due
};

class Downsampler {
public:
    explicit Downsampler(uint32_t factor);
    // Takes higher-rate samples; appends the outputs the filter can see past.
    // The first sample pushed is output sample 0; silence before it, unless
    // `Discard` drops outputs that served only as the filter's history.
    void Push(const float* in, size_t count, std::vector<float>& out);
    // Continues the input mirrored about its last sample (no step, no fade)
    // and appends the outputs still due.
    void Finish(std::vector<float>& out);
    // Higher-rate samples of history the filter wants before the first output that counts.
    uint32_t lookBehind() const { return filter_.halfWidth() * filter_.factor(); }
    void Discard(uint32_t outputs) { discard_ = outputs; }

private:
    void Emit(std::vector<float>& out, int64_t available);

    RateFilter filter_;
    std::vector<float> taps_;     // 2 × halfWidth × factor + 1, oldest input first
    std::vector<float> history_;  // input from sample `base_` on
    int64_t base_;
    int64_t next_ = 0;            // the next output sample due
    int64_t received_ = 0;
    uint32_t discard_ = 0;
};

// White noise far below the last bit of a 16-bit sample. An upsampled
// recording is digitally silent above its own band, and the stretcher
// misjudges such a recording badly; the downsampler then takes out all of the
// noise but its share in the recording's band.
class FaintNoise {
public:
    explicit FaintNoise(float level) : level_(level) {}
    void AddTo(float* values, size_t count);

private:
    uint32_t state_ = 0x2545F491u;
    float level_;
};

}  // namespace conversion
