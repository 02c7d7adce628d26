// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/audio_file_disc.h"

#include <algorithm>
#include <cstdio>

#include "disc/audio_file_stream.h"

namespace platform::disc {

std::unique_ptr<AudioFileDisc> AudioFileDisc::Open(const std::vector<std::string>& paths, bool skipBad,
                                                   std::string* reason) {
    std::unique_ptr<AudioFileDisc> disc(new AudioFileDisc());
    std::vector<uint32_t> sectors;
    for (const std::string& path : paths) {
        Track track{path, 0};
        std::string why;
        if (!AudioFileStream::Probe(path, &track.frames, &why)) {
            if (skipBad) continue;
            *reason = why;
            return nullptr;
        }
        if (disc->tracks_.size() == kMaxTracks) {
            std::fprintf(stderr, "lentaro: %s: left out, a disc holds at most %d tracks\n", path.c_str(), kMaxTracks);
            continue;
        }
        sectors.push_back(static_cast<uint32_t>((track.frames + kFramesPerSector - 1) / kFramesPerSector));
        disc->tracks_.push_back(std::move(track));
    }
    if (disc->tracks_.empty()) {
        *reason = "no audio file that decodes";
        return nullptr;
    }
    disc->SetTrackLengths(sectors);
    return disc;
}

AudioFileDisc::~AudioFileDisc() = default;

void AudioFileDisc::CloseFile() {
    stream_.reset();
    streamTrack_ = 0;
}

bool AudioFileDisc::ReadTrack(int track, uint64_t at, int16_t* out, size_t frames) {
    if (streamTrack_ != track) {
        // One file open at a time: a folder of a thousand tracks needs one descriptor.
        stream_.reset();
        std::string ignored;
        stream_ = AudioFileStream::Open(tracks_[track - 1].path, &ignored);
        streamTrack_ = track;
    }
    return stream_ && stream_->Read(at, out, frames);
}

bool AudioFileDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    return ReadByTrack(firstFrame, out, frames, [this](int n, uint64_t at, int16_t* to, size_t span) {
        const uint64_t length = tracks_[static_cast<size_t>(n - 1)].frames;
        // The padding after the file's last frame stays silent.
        if (at >= length) return true;
        return ReadTrack(n, at, to, static_cast<size_t>(std::min<uint64_t>(span, length - at)));
    });
}

}  // namespace platform::disc
