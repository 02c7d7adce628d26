// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join of a cycled section: its last few milliseconds fade into the
// samples just before the place the next pass starts from, so the loop plays
// without a click. The files themselves stay as recorded.
#include <cstdint>

#include "platform/files.h"
#include "platform/wave_format.h"

namespace wave {

// The most bytes a join fades: 5 ms at the highest rate, 16-bit.
constexpr uint32_t kMostJoinBytes = 2 * 48000 / 200 + 2;

// Where the next pass begins: the file it reads (the same one, or the next
// step of a climb) and its first byte.
struct NextPass {
    platform::files::FileHandle file = platform::files::kInvalidFile;
    uint32_t start = 0;
};

// One sample of headerless PCM (1: unsigned 8-bit, 2: signed 16-bit little-
// endian) as a number around 0 on its own scale, and back, rounded and clipped.
float SampleValue(const uint8_t* p, uint32_t align);
void PutSampleValue(uint8_t* p, uint32_t align, float v);

// The bytes at the end of a pass from `start` to `end` that are faded.
uint32_t JoinBytes(const platform::WaveFormat& format, uint32_t start, uint32_t end);

// `data` holds the `bytes` bytes read from offset `at` of `file` (headerless
// mono PCM of `format`) in a pass from `start` to `end`. `file` is left where
// it stood after them; the next pass's file, when another, is left anywhere.
void FadeIntoNextPass(platform::files::FileHandle file, const platform::WaveFormat& format, uint32_t start,
                      uint32_t end, uint32_t at, uint8_t* data, uint32_t bytes, const NextPass& next);

// The first samples of `data` (`bytes` long) fade in from the `leadBytes`
// of `lead`, the sound they take over from.
void CrossfadeFrom(const platform::WaveFormat& format, const uint8_t* lead, uint32_t leadBytes, uint8_t* data,
                   uint32_t bytes);

}  // namespace wave
