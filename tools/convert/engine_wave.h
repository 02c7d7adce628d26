// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recognises, from its header alone, a WAVE file whose samples the conversion
// engine reads where they lie: mono PCM, 8-bit unsigned or 16-bit, at one of
// the engine's rates. Anything else, or anything unusual about the header, is
// left to libsndfile.
#include <cstdint>

struct EngineWave {
    int16_t rateIndex = 0;  // 8000, 11025, 22050, 44100 Hz
    int16_t bitsIndex = 0;  // 8 or 16 bits
    uint64_t offset = 0;    // where the data chunk's samples begin
    uint64_t bytes = 0;     // whole samples, cut to what the file holds
};

// `fd` is a regular file of `fileSize` bytes, read with pread only.
bool ReadEngineWave(int fd, uint64_t fileSize, EngineWave& wave);
// Where the first data chunk's samples begin in any RIFF WAVE file,
// whatever its other chunks (for a file libsndfile found in an engine format).
bool FindWaveData(int fd, uint64_t fileSize, uint64_t& offset);
