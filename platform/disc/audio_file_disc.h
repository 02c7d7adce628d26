#pragma once
// A disc made of audio files, one track each, in the order given. Files at
// 44100 Hz are read as they play; others are brought to 44100 Hz stereo
// (libsamplerate) once, when the disc is opened. Every track is padded with
// silence to a whole CD frame.
#include <memory>
#include <string>
#include <vector>

#include "platform/disc/disc_source.h"

typedef struct sf_private_tag SNDFILE;

namespace platform::disc {

class AudioFileDisc : public DiscSource {
public:
    // Null, with `reason` set, when a file does not decode or holds no audio;
    // with `skipBad`, such files are left out and only no track at all fails.
    static std::unique_ptr<AudioFileDisc> Open(const std::vector<std::string>& paths, bool skipBad,
                                               std::string* reason);
    ~AudioFileDisc() override;

    bool Read(uint64_t firstFrame, int16_t* out, size_t frames) override;

private:
    struct Track {
        SNDFILE* file = nullptr;  // read as it plays, at 44100 Hz
        int channels = 0;
        uint64_t frames = 0;
        std::vector<int16_t> converted;  // or decoded once, stereo
    };
    static constexpr size_t kChunkFrames = 1024;

    AudioFileDisc() = default;
    bool ReadTrack(Track& track, uint64_t at, int16_t* out, size_t frames);

    std::vector<Track> tracks_;
    std::vector<short> scratch_;
};

}  // namespace platform::disc
