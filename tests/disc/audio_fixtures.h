// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small audio files made by the tests themselves: tones, WAVE and FLAC files
// written with libsndfile (optionally with a title tag), raw CD images.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// Left and right a fifth apart, so a swap or an offset shows.
inline std::vector<int16_t> Tone(double leftHz, size_t frames, int rate = 44100) {
    std::vector<int16_t> samples(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * leftHz * t)));
        samples[2 * i + 1] = static_cast<int16_t>(std::lround(6000.0 * std::sin(2 * M_PI * 1.5 * leftHz * t)));
    }
    return samples;
}

// False when libsndfile refuses to write it.
inline bool WriteSoundFile(const std::string& path, int format, int rate, int channels,
                           const std::vector<int16_t>& samples, const char* title = nullptr) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    if (title) sf_set_string(file, SF_STR_TITLE, title);
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return true;
}

inline bool WriteWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    return WriteSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, samples);
}

// Headerless 16-bit little-endian stereo, as a BINARY track of a cue sheet.
inline void WriteRaw(const std::string& path, const std::vector<int16_t>& samples) {
    std::ofstream bin(path, std::ios::binary);
    for (int16_t s : samples) {
        const char bytes[2] = {static_cast<char>(s & 0xFF), static_cast<char>((s >> 8) & 0xFF)};
        bin.write(bytes, 2);
    }
}
