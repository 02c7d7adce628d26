// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns an input audio file into a recording file: headerless mono PCM in one
// of the formats the conversion engine takes.
#include <cstdint>
#include <functional>
#include <string>

struct PcmRecording {
    int16_t rateIndex = 0;   // 8000, 11025, 22050, 44100 Hz
    int16_t bitsIndex = 1;   // 8 or 16 bits
    uint32_t bytes = 0;
    // The samples lie in the input itself, `bytes` of them from this offset,
    // so nothing was written to the recording file.
    bool inPlace = false;
    uint64_t offset = 0;
    std::string changed;     // what was done to the input, empty when taken as it is
};

// The largest recording whose longest conversion (three times as long) still
// fits a WAVE file and the engine's 32-bit byte counts.
constexpr uint32_t kMaxRecordingBytes = 1400000000u;

constexpr int32_t kEngineRates[4] = {8000, 11025, 22050, 44100};

// Mono 8-bit unsigned or 16-bit PCM WAVE at an engine rate is read where it
// lies (copied as it is when its data chunk cannot be found);
// anything else libsndfile reads, or else FFmpeg's libraries (AAC, the sound
// of a video), is mixed to mono and brought to the nearest engine rate at 16 bits. False with a one-line reason on failure.
// `makeRecordingFile` is asked for the recording file's path only when the
// samples must be written to one.
using MakeRecordingFile = std::function<bool(std::string& path, std::string& error)>;
bool ReadInput(const std::string& inputPath, const MakeRecordingFile& makeRecordingFile, PcmRecording& recording,
               std::string& error);

// The engine rate nearest to `rate`.
int16_t NearestRateIndex(int32_t rate);
