// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An audio file's frames at its own rate and channel count, from libsndfile,
// or from FFmpeg's libraries for what libsndfile does not read or cannot tell
// the length of (a cut Ogg file). A header's length is a claim: MeasureFrames
// finds what the file really holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::disc {

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    // What the header or container says, in frames; 0 when it says nothing.
    uint64_t StatedFrames() const { return stated_; }
    virtual std::string Title() const = 0;

    // False when the decoder cannot seek there; it may then be unusable until
    // opened again (libFLAC's is).
    virtual bool Seek(uint64_t frame) = 0;
    // Interleaved frames: how many were read, 0 at the end, -1 on an error.
    virtual long ReadShort(int16_t* out, size_t frames) = 0;
    virtual long ReadFloat(float* out, size_t frames) = 0;
    // The same file opened afresh with the same library, at its first frame.
    virtual std::unique_ptr<AudioDecoder> OpenAgain(std::string* reason) const = 0;

protected:
    int channels_ = 0;
    int rate_ = 0;
    uint64_t stated_ = 0;
};

// Null, with `reason` in plain words, when neither library decodes it.
std::unique_ptr<AudioDecoder> OpenAudioDecoder(const std::string& path, std::string* reason);

// The frames the file holds from its first on, at most `limit` + 1 (more
// than `limit` says it is too long). A stated length is checked by decoding
// its last half second; when that cannot be reached, the end of what does
// decode is found. False, with `reason`, when nothing decodes. `decoder` may
// be replaced by a fresh one on the way.
bool MeasureFrames(std::unique_ptr<AudioDecoder>& decoder, uint64_t limit, uint64_t* frames, std::string* reason);

}  // namespace platform::disc
