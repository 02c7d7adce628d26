// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio file read as it plays and brought to 44100 Hz stereo on the way
// (libsndfile, then libsamplerate for other rates). It holds a block of input
// and a block of output, whatever the file's length, and one descriptor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;
typedef struct SRC_STATE_tag SRC_STATE;

namespace platform::disc {

class AudioFileStream {
public:
    // The file's length in 44100 Hz frames, without keeping it open. False,
    // with `reason` set, when it does not decode or holds no audio.
    static bool Probe(const std::string& path, uint64_t* frames, std::string* reason);
    // Null, with `reason` set, as Probe.
    static std::unique_ptr<AudioFileStream> Open(const std::string& path, std::string* reason);
    ~AudioFileStream();
    AudioFileStream(const AudioFileStream&) = delete;
    AudioFileStream& operator=(const AudioFileStream&) = delete;

    uint64_t Frames() const { return frames_; }
    // Fills `frames` frames from `at` on. Reading on from where the last read
    // ended decodes straight on; anywhere else costs a seek. Past the end of
    // the file's audio the frames are silent. False when the file could not
    // be read (it ended early or a seek failed); `out` is silent there.
    bool Read(uint64_t at, int16_t* out, size_t frames);

private:
    AudioFileStream() = default;
    bool Start(const std::string& path, std::string* reason);
    bool SeekTo(uint64_t at);
    bool SeekInput(uint64_t inputFrame);
    // The next converted frames into pending_; false at the end of the audio.
    bool Refill();
    bool RefillAsIs();
    bool RefillConverted();
    void DecodeInput();

    std::string path_;
    SNDFILE* file_ = nullptr;
    SRC_STATE* src_ = nullptr;  // null: the file is at 44100 Hz already
    int channels_ = 0;
    int rate_ = 0;
    bool seekable_ = false;
    uint64_t inputTotal_ = 0;  // frames the file says it holds, at its own rate
    uint64_t inputAt_ = 0;     // the next input frame the decoder gives
    bool inputEnded_ = false;
    bool damaged_ = false;     // the decoder stopped before inputTotal_
    uint64_t frames_ = 0;      // at 44100 Hz
    uint64_t next_ = 0;        // the 44100 Hz frame pending_ starts at

    std::vector<float> raw_;        // one block of decoded input, all channels
    std::vector<short> rawShorts_;  // the same, for files read as they are
    std::vector<float> in_;         // stereo input the converter has not taken
    size_t inTaken_ = 0, inFrames_ = 0;
    std::vector<float> converted_;
    std::vector<int16_t> pending_;  // stereo frames from next_ on
    size_t pendingTaken_ = 0, pendingFrames_ = 0;
};

}  // namespace platform::disc
