// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disc laid out by a cue sheet: its tracks in the files it names, which are
// raw 16-bit stereo images (BINARY, MOTOROLA) or audio files libsndfile or
// FFmpeg reads (WAVE, FLAC, MP3, AAC, ...), one or many. Read as it plays; a raw file is kept open
// only while it is read, so a sheet of many files holds few descriptors.
#include <memory>
#include <string>
#include <vector>

#include "disc/audio_file_disc.h"
#include "disc/cue_sheet.h"
#include "disc/disc_source.h"

namespace platform::disc {

class CueDisc : public DiscSource {
public:
    // Null, with `reason` in plain words, when the sheet does not parse or a
    // file it names is missing or does not decode.
    static std::unique_ptr<CueDisc> Open(const std::string& cuePath, std::string* reason);
    ~CueDisc() override;

    bool Read(uint64_t firstFrame, int16_t* out, size_t frames) override;

private:
    struct File {
        std::string path;
        bool raw = false;
        bool bigEndian = false;
        uint64_t frames = 0;
        std::unique_ptr<AudioFileDisc> decoded;  // audio files: a one-track disc of their own
    };
    struct Span {
        size_t file = 0;
        uint64_t from = 0;    // first frame in the file
        uint64_t frames = 0;  // frames of the file in this track
        bool audio = true;
    };

    CueDisc() = default;
    bool ReadRaw(File& file, uint64_t at, int16_t* out, size_t frames);
    bool ReadDecoded(File& file, uint64_t at, int16_t* out, size_t frames);

    std::vector<File> files_;
    std::vector<Span> spans_;  // one per track
    int openRaw_ = -1;         // descriptor of the raw file last read
    size_t openRawIndex_ = 0;
    File* openDecoded_ = nullptr;  // the audio file last read, still open
    std::vector<uint8_t> bytes_;
};

}  // namespace platform::disc
