// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The audio of a file that libsndfile does not read (AAC in .m4a, the sound of
// .mp4, .mkv and .webm videos, ...), decoded through FFmpeg's libraries. They
// are loaded when the first such file is opened, so a program that never meets
// one does not map them; without them installed every open says so.
// Decoded a packet at a time: memory stays small whatever the file's length.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class FfmpegAudio {
public:
    // Null, with `reason` in plain words, when the file holds no audio stream
    // FFmpeg decodes (or the libraries are missing).
    static std::unique_ptr<FfmpegAudio> Open(const std::string& path, std::string* reason);
    ~FfmpegAudio();
    FfmpegAudio(const FfmpegAudio&) = delete;
    FfmpegAudio& operator=(const FfmpegAudio&) = delete;

    int Channels() const { return channels_; }
    int Rate() const { return rate_; }
    // The length the container states, in frames at Rate(); 0 when it states none.
    uint64_t StatedFrames() const { return statedFrames_; }
    // The title tag, or empty.
    const std::string& Title() const { return title_; }

    // The next frame read is `frame` (counted from the first frame decoded).
    // False when the demuxer cannot seek there.
    bool Seek(uint64_t frame);
    // Up to `frames` interleaved float frames of Channels() each: how many
    // were read, 0 at the end of the audio, -1 when the file cannot be read on.
    long Read(float* out, size_t frames);

private:
    struct Handles;
    FfmpegAudio();
    bool Start(const std::string& path, std::string* reason);
    // Decodes the next frame of audio into the pending samples; false at the end.
    bool DecodeMore(bool* failed);

    std::unique_ptr<Handles> handles_;
    int channels_ = 0;
    int rate_ = 0;
    uint64_t statedFrames_ = 0;
    std::string title_;
    uint64_t dropUntil_ = 0;   // after a seek, decoded frames before this are skipped
    bool seeking_ = false;
};

}  // namespace platform
