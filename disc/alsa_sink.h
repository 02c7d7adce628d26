// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The player thread's audio output: an ALSA PCM at 44100 Hz stereo 16-bit.
// Without a usable PCM every call does nothing, so the disc plays on silently.
#include <cstddef>
#include <cstdint>

typedef struct _snd_pcm snd_pcm_t;

namespace platform::disc {

class AlsaSink {
public:
    AlsaSink() = default;
    ~AlsaSink();
    AlsaSink(const AlsaSink&) = delete;
    AlsaSink& operator=(const AlsaSink&) = delete;

    // Opens on first use; one line on standard error if it cannot.
    void Write(const int16_t* interleavedStereo, size_t frames);
    // Forgets what is queued but not yet heard.
    void Drop();
    // Frames written but not yet heard.
    size_t Delay();

private:
    bool EnsureOpen();

    snd_pcm_t* pcm_ = nullptr;
    bool failed_ = false;
};

}  // namespace platform::disc
