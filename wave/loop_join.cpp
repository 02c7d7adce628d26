// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/loop_join.h"

#include <algorithm>
#include <cmath>

#include "platform/loop_crossfade.h"

namespace wave {

namespace {

// Hides the seam of a looped section by mixing the end of one pass with the sound leading up to
// the next. JoinBytes sets the fade's length, FadeIntoNextPass works on whatever part of it lies
// in the buffer just read, and the sample helpers turn PCM into floats and back. Nothing is
// remembered between calls, so a fade split over two buffers needs the same start, end and next
// both times.
constexpr uint32_t kJoinMsDivisor = 200;  // 5 ms

}  // namespace

float SampleValue(const uint8_t* p, uint32_t align) {
    // The cast to int16_t restores the sign: bytes 0x00 0x80 make 32768, which becomes -32768.
    if (align == 2) return static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8));
    return static_cast<float>(static_cast<int>(p[0]) - 128);
}

void PutSampleValue(uint8_t* p, uint32_t align, float v) {
    if (align == 2) {
        const auto s = static_cast<uint16_t>(platform::RoundToInt16(v));
        p[0] = static_cast<uint8_t>(s & 0xFF);
        p[1] = static_cast<uint8_t>(s >> 8);
        return;
    }
    // Clipped before the offset is added, so the sum stays within 0 to 255: 130.0 becomes 127 and
    // is stored as 255.
    p[0] = static_cast<uint8_t>(std::clamp(std::lround(v), -128L, 127L) + 128);
}

uint32_t JoinBytes(const platform::WaveFormat& format, uint32_t start, uint32_t end) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    if (end <= start) return 0;
    // At 44100 Hz and 16 bits this is 220 samples, 440 bytes, or the whole pass if that is
    // shorter. The last bound keeps the fade within the lead array of FadeIntoNextPass.
    return align * std::min({format.samplesPerSec / kJoinMsDivisor, (end - start) / align, kMostJoinBytes / align});
}

void FadeIntoNextPass(platform::files::FileHandle file, const platform::WaveFormat& format, uint32_t start,
                      uint32_t end, uint32_t at, uint8_t* data, uint32_t bytes, const NextPass& next) {
    const uint32_t align = format.blockAlign == 2 ? 2 : 1;
    const uint32_t fadeSamples = JoinBytes(format, start, end) / align;
    platform::LoopCrossfade plan;
    if (!platform::PlanLoopCrossfade(next.start, end, fadeSamples, align, at, bytes, &plan)) return;
    const auto count = static_cast<uint32_t>(plan.frames);
    const auto silent = static_cast<uint32_t>(plan.silent);

    uint8_t lead[kMostJoinBytes];
    for (uint32_t i = 0; i < silent; ++i) PutSampleValue(lead + i * align, align, 0.0f);
    if (count > silent) {
        platform::files::Seek(next.file, static_cast<uint32_t>(plan.leadFrom));
        const int64_t got = platform::files::Read(next.file, lead + silent * align, (count - silent) * align);
        const uint32_t have = got > 0 ? static_cast<uint32_t>(got) / align : 0;
        // A short or failed read leaves the rest of lead unset, so it is filled with silence
        // before mixing.
        for (uint32_t i = silent + have; i < count; ++i) PutSampleValue(lead + i * align, align, 0.0f);
        // With a shared handle the read above moved the playback position; without this the next
        // buffer would continue from the wrong place.
        if (next.file == file) platform::files::Seek(file, at + bytes);
    }

    uint8_t* out = data + plan.offset;
    for (uint32_t i = 0; i < count; ++i) {
        // The index counts from the start of the whole fade, so a second buffer carries on at the
        // level where the first stopped.
        const float mixed = platform::CrossfadeMix(SampleValue(out + i * align, align), SampleValue(lead + i * align, align),
                                                   plan.firstIndex + i, fadeSamples);
        PutSampleValue(out + i * align, align, mixed);
    }
}

}  // namespace wave
