// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/loop_join.h"

#include <algorithm>
#include <cmath>

namespace wave {

namespace {

// Crossfades the end of a loop pass in memory, one read buffer at a time. FadeIntoNextPass finds
// the part of the buffer inside the fade zone that JoinBytes measures, reads the matching lead-in
// from the next pass's file and mixes the two. Nothing is kept between calls: a fade split over
// two buffers carries on because its place is worked out from the file offset.
constexpr uint32_t kJoinMsDivisor = 200;  // 5 ms
constexpr uint32_t kMostJoinBytes = 2 * 48000 / kJoinMsDivisor + 2;

float SampleAt(const uint8_t* p, uint32_t align) {
    if (align == 2) return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8));
    // 8-bit samples are unsigned around 128, so silence becomes 0 and both widths mix alike.
    return static_cast<float>(static_cast<int>(p[0]) - 128);
}

void PutSample(uint8_t* p, uint32_t align, float v) {
    if (align == 2) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L)));
        p[0] = static_cast<uint8_t>(s & 0xFF);
        p[1] = static_cast<uint8_t>(s >> 8);
        return;
    }
    p[0] = static_cast<uint8_t>(std::clamp(std::lround(v), -128L, 127L) + 128);
}

}  // namespace

uint32_t JoinBytes(const platform::WaveFormat& format, uint32_t start, uint32_t end) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    if (end <= start) return 0;
    // 16-bit at 44100 Hz gives 220 samples, 440 bytes; a 100-byte section fades whole. The last
    // bound keeps the fade within the lead buffer.
    return align * std::min({format.samplesPerSec / kJoinMsDivisor, (end - start) / align, kMostJoinBytes / align});
}

void FadeIntoNextPass(platform::files::FileHandle file, const platform::WaveFormat& format, uint32_t start,
                      uint32_t end, uint32_t at, uint8_t* data, uint32_t bytes, const NextPass& next) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    if (bytes == 0) return;
    const uint32_t fadeSamples = JoinBytes(format, start, end) / align;
    if (fadeSamples == 0) return;
    const uint32_t fadeStart = end - fadeSamples * align;
    const uint32_t first = std::max(at, fadeStart);
    const uint32_t last = std::min(at + bytes, end);
    if (first >= last) return;
    const uint32_t count = (last - first) / align;

    // The samples as far before the next start as these are before the end;
    // before the file's first byte there is silence.
    uint8_t lead[kMostJoinBytes];
    const uint32_t back = end - first;
    // In 16-bit, next.start 100 and back 440 leave 170 silent samples; reading then begins at 100
    // + 340 - 440 = 0.
    const uint32_t silent = back > next.start ? std::min((back - next.start) / align, count) : 0;
    for (uint32_t i = 0; i < silent; ++i) PutSample(lead + i * align, align, 0.0f);
    if (count > silent) {
        platform::files::Seek(next.file, next.start + silent * align - back);
        const int64_t got = platform::files::Read(next.file, lead + silent * align, (count - silent) * align);
        const uint32_t have = got > 0 ? static_cast<uint32_t>(got) / align : 0;
        for (uint32_t i = silent + have; i < count; ++i) PutSample(lead + i * align, align, 0.0f);
        // The lead-in read moved the shared file position; the pass must read on after this
        // buffer.
        if (next.file == file) platform::files::Seek(file, at + bytes);
    }

    uint8_t* out = data + (first - at);
    const uint32_t firstIndex = (first - fadeStart) / align;
    for (uint32_t i = 0; i < count; ++i) {
        // Counted from the fade's start, not the buffer's; 220 samples weigh from about 0.002 to
        // 0.998.
        const float in = (static_cast<float>(firstIndex + i) + 0.5f) / static_cast<float>(fadeSamples);
        const float mixed = SampleAt(out + i * align, align) * (1.0f - in) + SampleAt(lead + i * align, align) * in;
        PutSample(out + i * align, align, mixed);
    }
}

}  // namespace wave
