// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/alsa_sink.h"

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>

namespace platform::disc {

namespace {
// Plays interleaved 16-bit stereo at 44100 Hz through ALSA. The first write opens the device, and
// the other methods share that handle and do nothing while it is null.
constexpr unsigned kLatencyUs = 100000;
}

AlsaSink::~AlsaSink() {
    if (pcm_) {
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }
}

bool AlsaSink::EnsureOpen() {
    if (pcm_) return true;
    if (failed_) return false;
    const char* env = std::getenv("LENTARO_CDOUT");
    const char* name = env && *env ? env : "default";
    int rc = snd_pcm_open(&pcm_, name, SND_PCM_STREAM_PLAYBACK, 0);
    if (rc == 0) {
        rc = snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100, 1,
                                kLatencyUs);
        if (rc < 0) {
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
        }
    } else {
        pcm_ = nullptr;
    }
    if (rc < 0) {
        // Remembered so that later writes return at once, without another attempt or message.
        failed_ = true;
        std::fprintf(stderr, "lentaro: CD output %s: %s; the disc plays silently\n", name, snd_strerror(rc));
        return false;
    }
    return true;
}

void AlsaSink::Write(const int16_t* interleavedStereo, size_t frames) {
    if (!EnsureOpen()) return;
    while (frames > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(pcm_, interleavedStereo, frames);
        if (n < 0) {
            // An underrun or a suspend: recover and carry on; anything else drops the chunk.
            if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return;
            continue;
        }
        // A write may take fewer frames than asked, and a frame is two samples: 300 taken of 1000
        // moves the pointer by 600 and leaves 700.
        interleavedStereo += 2 * n;
        frames -= static_cast<size_t>(n);
    }
}

void AlsaSink::Drop() {
    if (!pcm_) return;
    snd_pcm_drop(pcm_);
    // Dropping stops the device, which accepts no further writes until it is prepared again.
    snd_pcm_prepare(pcm_);
}

size_t AlsaSink::Delay() {
    if (!pcm_) return 0;
    snd_pcm_sframes_t delay = 0;
    // In frames; an error or a negative delay, as after an underrun, counts as nothing queued.
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) return 0;
    return static_cast<size_t>(delay);
}

}  // namespace platform::disc
