// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disc made of audio files, one track each, in the order given, at most 99
// as on a CD. Each file is read as it plays and brought to 44100 Hz stereo on
// the way, so memory stays small whatever the files' lengths; only the track
// being read is open. Every track is padded with silence to a whole CD frame.
#include <memory>
#include <string>
#include <vector>

#include "disc/audio_file_stream.h"
#include "disc/disc_source.h"

namespace platform::disc {

class AudioFileDisc : public DiscSource {
public:
    static constexpr int kMaxTracks = 99;
    // Open's reason when none of the files is audio.
    static constexpr const char* kNoAudioFiles = "no audio files";

    // Null, with `reason` set, when a file does not decode or holds no audio;
    // with `skipNotAudio`, files that no library takes for audio (covers,
    // playlists) are left out, and only no track at all fails.
    // Files after the 99th track, or past the longest disc, are left out,
    // each named on standard error.
    static std::unique_ptr<AudioFileDisc> Open(const std::vector<std::string>& paths, bool skipNotAudio,
                                               std::string* reason);
    ~AudioFileDisc() override;

    bool Read(uint64_t firstFrame, int16_t* out, size_t frames) override;
    // Closes the file read last; the next read opens it again. For a disc of
    // many such discs (a cue sheet of audio files), which reads one at a time.
    void CloseFile();
    // Track n's title tag (1-based), else its file's name without the extension.
    std::string TitleOrName(int track) const;

private:
    struct Track {
        std::string path;
        AudioFileInfo info;
    };

    AudioFileDisc() = default;
    bool ReadTrack(int track, uint64_t at, int16_t* out, size_t frames);

    std::vector<Track> tracks_;
    std::unique_ptr<AudioFileStream> stream_;  // the track last read, if it opened
    int streamTrack_ = 0;
};

}  // namespace platform::disc
