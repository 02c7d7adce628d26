// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD line: what the disc player has just played (44100 Hz interleaved
// stereo 16-bit frames), handed to the recording input that listens to it. The
// player writes frames at the moment they are heard (silence while paused or
// stopped is simply nothing written); an input paced by its own clock takes what
// is there and fills any gap with silence.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kCdLineRate = 44100;

class CdLine {
public:
    static CdLine& Instance();

    // The disc player, from any thread. When the line is full the oldest frames go.
    void Write(const int16_t* interleavedStereo, size_t frames);
    // A CD-line input, from any thread: up to `frames` frames, oldest first.
    size_t Read(int16_t* interleavedStereo, size_t frames);
    size_t Available() const;
    void Clear();

private:
    CdLine() = default;
};

}  // namespace platform
