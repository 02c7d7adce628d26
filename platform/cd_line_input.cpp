// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cd_line_input.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// Samples keep the 16-bit scale as floats, so rounding is enough. The converter's filter can
// overshoot full scale, hence the clamp before narrowing: 33000 becomes 32767 instead of wrapping
// to -32536.
int16_t ToSigned16(float v) {
    const long s = std::lrintf(v);
    return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
}

// Zero maps to 128, the unsigned silence level, and -32768 to 0. 32767 rounds up to 256, which the
// clamp lowers to 255.
uint8_t ToUnsigned8(float v) {
    const long s = std::lrintf(v / 256.0f) + 128;
    return static_cast<uint8_t>(std::clamp(s, 0L, 255L));
}

}  // namespace

// With a cushion below one chunk, listening could start on fewer frames than Supply() reads at
// once and run dry on that same read.
CdLineInput::CdLineInput(size_t cushionFrames) : cushion_(std::max<size_t>(cushionFrames, kLineChunk)) {
    int error = 0;
    converter_ = src_callback_new(&CdLineInput::Supply, SRC_SINC_FASTEST, 1, &error, this);
}

CdLineInput::~CdLineInput() {
    if (converter_) src_delete(converter_);
}

void CdLineInput::Open(uint32_t rate, uint16_t bits) {
    // Output samples per line frame: a 22050 Hz device gives 0.5.
    ratio_ = static_cast<double>(rate) / kCdLineRate;
    bits_ = bits;
    flowing_ = false;
    if (converter_) {
        src_reset(converter_);
        src_set_ratio(converter_, ratio_);
    }
}

// The cushion has to fill again after this, so Read() delivers silence first.
void CdLineInput::Start() {
    flowing_ = false;
    if (converter_) src_reset(converter_);
    CdLine::Instance().Clear();
}

// The converter calls Supply() back for as many chunks as it needs. `out` must hold `samples`
// bytes at 8 bits and twice that at 16.
void CdLineInput::Read(uint8_t* out, size_t samples) {
    while (samples > 0) {
        const size_t n = std::min(samples, kOutChunk);
        long made = converter_ ? src_callback_read(converter_, ratio_, static_cast<long>(n), converted_) : 0;
        if (made < 0) made = 0;
        // A failed or short conversion still yields the full count, its rest silent.
        std::fill(converted_ + made, converted_ + n, 0.0f);
        if (bits_ == 16) {
            for (size_t i = 0; i < n; ++i) {
                const uint16_t s = static_cast<uint16_t>(ToSigned16(converted_[i]));
                out[2 * i] = static_cast<uint8_t>(s & 0xFF);
                out[2 * i + 1] = static_cast<uint8_t>(s >> 8);
            }
            out += 2 * n;
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = ToUnsigned8(converted_[i]);
            out += n;
        }
        samples -= n;
    }
}

long CdLineInput::Supply(void* self, float** data) { return static_cast<CdLineInput*>(self)->Supply(data); }

long CdLineInput::Supply(float** data) {
    CdLine& line = CdLine::Instance();
    size_t available = line.Available();
    // Far behind (the reader stalled): skip ahead rather than lag for good.
    if (available > 4 * cushion_) {
        // With a cushion of 2000, 8001 waiting frames lose the oldest 6001.
        Discard(available - cushion_);
        available = cushion_;
    }
    if (!flowing_ && available >= cushion_) flowing_ = true;

    size_t got = 0;
    if (flowing_) {
        got = line.Read(stereo_, kLineChunk);
        // The line ran dry: the disc paused or stopped. Wait for a new cushion.
        if (got < kLineChunk) flowing_ = false;
    }
    for (size_t i = 0; i < got; ++i) {
        mono_[i] = (static_cast<float>(stereo_[2 * i]) + static_cast<float>(stereo_[2 * i + 1])) * 0.5f;
    }
    // The chunk is always full, because returning 0 would tell the converter that its input has
    // ended.
    std::fill(mono_ + got, mono_ + kLineChunk, 0.0f);
    *data = mono_;
    return static_cast<long>(kLineChunk);
}

void CdLineInput::Discard(size_t frames) {
    CdLine& line = CdLine::Instance();
    while (frames > 0) {
        const size_t got = line.Read(stereo_, std::min(frames, kLineChunk));
        // The line's lock is not held between calls, so it may hold fewer frames than Available()
        // said.
        if (got == 0) break;
        frames -= got;
    }
}

}  // namespace platform
