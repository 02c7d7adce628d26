// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One audio file read as it plays and brought to 44100 Hz stereo on the way
// (libsndfile or FFmpeg, then libsamplerate for other rates). It holds a block
// of input and a block of output, whatever the file's length, and one file open.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct SRC_STATE_tag SRC_STATE;

namespace platform::disc {

class AudioDecoder;

// What a file holds, as measured when it was first opened.
struct AudioFileInfo {
    int rate = 0;
    int channels = 0;
    uint64_t inputFrames = 0;  // at its own rate
    uint64_t frames = 0;       // at 44100 Hz
    std::string title;         // its title tag, or empty
};

class AudioFileStream {
public:
    // The file's length, without keeping it open: what really decodes, not
    // what its header claims. False, with `reason` in plain words, when it does
    // not decode, holds no audio or is longer than a disc can hold;
    // `notAudio`, when given, tells whether no library took it for audio at all.
    static bool Probe(const std::string& path, AudioFileInfo* info, std::string* reason, bool* notAudio = nullptr);
    // The file probed as `info`; null, with `reason`, when it no longer opens so.
    static std::unique_ptr<AudioFileStream> Open(const std::string& path, const AudioFileInfo& info,
                                                 std::string* reason);
    ~AudioFileStream();
    AudioFileStream(const AudioFileStream&) = delete;
    AudioFileStream& operator=(const AudioFileStream&) = delete;

    uint64_t Frames() const { return frames_; }
    // Fills `frames` frames from `at` on. Reading on from where the last read
    // ended decodes straight on; anywhere else costs a seek. Past the end of
    // the file's audio the frames are silent. False when the file could not
    // be read (it ended early or a seek failed); `out` is silent there. A
    // failure spoils no later read: the file is opened afresh at the next seek.
    bool Read(uint64_t at, int16_t* out, size_t frames);

private:
    AudioFileStream();
    bool Start(const std::string& path, const AudioFileInfo& info, std::string* reason);
    bool SeekTo(uint64_t at);
    bool SeekInput(uint64_t inputFrame);
    bool Reopen();
    // The next converted frames into pending_; false at the end of the audio.
    bool Refill();
    bool RefillAsIs();
    bool RefillConverted();
    void DecodeInput();

    std::unique_ptr<AudioDecoder> decoder_;
    bool spoiled_ = false;      // a read or seek failed: open afresh before the next seek
    SRC_STATE* src_ = nullptr;  // null: the file is at 44100 Hz already
    int channels_ = 0;
    int rate_ = 0;
    uint64_t inputTotal_ = 0;  // frames the file holds, at its own rate
    uint64_t inputAt_ = 0;     // the next input frame the decoder gives
    bool inputEnded_ = false;
    bool damaged_ = false;     // the decoder stopped before inputTotal_
    uint64_t frames_ = 0;      // at 44100 Hz
    uint64_t next_ = 0;        // the 44100 Hz frame pending_ starts at

    std::vector<float> raw_;        // one block of decoded input, all channels
    std::vector<int16_t> rawShorts_;  // the same, for files read as they are
    std::vector<float> in_;         // stereo input the converter has not taken
    size_t inTaken_ = 0, inFrames_ = 0;
    std::vector<float> converted_;
    std::vector<int16_t> pending_;  // stereo frames from next_ on
    size_t pendingTaken_ = 0, pendingFrames_ = 0;
};

}  // namespace platform::disc
