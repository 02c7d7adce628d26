// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD line: what the disc player has just played (44100 Hz interleaved
// stereo 16-bit frames), handed to the recording input that listens to it. The
// player writes frames as it plays them, each with its frame of the disc, and
// says whether the disc plays: while it does not, the line stays empty and an
// input paced by its own clock fills the time with silence.
#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int kCdLineRate = 44100;
// The frame of the disc of frames that came from elsewhere.
constexpr uint32_t kNoDiscFrame = 0xFFFFFFFFu;

class CdLine {
public:
    static CdLine& Instance();

    // The disc player, from any thread. When the line is full the oldest frames go.
    void Write(const int16_t* interleavedStereo, size_t frames, uint32_t firstDiscFrame = kNoDiscFrame);
    // A CD-line input, from any thread: up to `frames` frames, oldest first,
    // with the frame of the disc of each when `discFrames` is given.
    size_t Read(int16_t* interleavedStereo, size_t frames, uint32_t* discFrames = nullptr);
    size_t Available() const;
    void Clear();

    // Whether the disc is playing, so that an empty line means it has paused
    // and not that the next frames are on their way.
    void SetPlaying(bool playing);
    bool Playing() const;

    // A recording that starts a play of the disc: the next play start is
    // noted (and what the line held before it forgotten), and the recording
    // begins at that frame of the disc, wherever its input started meanwhile.
    void ExpectPlayStart();
    void PlayStarts(uint64_t discFrame);
    // The noted start, once: false when none is expected or noted.
    bool TakePlayStart(uint32_t* discFrame);
    // The recording did not start: a later one must not wait for that frame.
    void ForgetPlayStart();

private:
    CdLine();
};

}  // namespace platform
