// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/audio_file_disc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "disc/audio_file_stream.h"

namespace platform::disc {

// Turns a list of audio files into a disc and plays it with one file open at a time. Open probes
// the files in order, keeps what it measured as tracks and gives their lengths in sectors to the
// base class. Read has a request split by track, and ReadTrack serves each piece from the stream
// it holds, replacing that stream when the track changes. Reading straight on is therefore cheap,
// while hopping between tracks reopens files.
std::unique_ptr<AudioFileDisc> AudioFileDisc::Open(const std::vector<std::string>& paths, bool skipNotAudio,
                                                   std::string* reason) {
    std::unique_ptr<AudioFileDisc> disc(new AudioFileDisc());
    std::vector<uint32_t> sectors;
    uint64_t total = 0;
    for (const std::string& path : paths) {
        Track track{path, {}};
        std::string why;
        bool notAudio = false;
        if (!AudioFileStream::Probe(path, &track.info, &why, &notAudio)) {
            // Only a file that no library opens counts as not audio. One that opens but holds
            // nothing, or runs too long, still fails the whole disc.
            if (skipNotAudio && notAudio) continue;
            if (notAudio) why = "not an audio file";
            *reason = paths.size() == 1 ? why : std::filesystem::path(path).filename().string() + ": " + why;
            return nullptr;
        }
        if (disc->tracks_.size() == kMaxTracks) {
            std::fprintf(stderr, "lentaro: %s: left out, a disc holds at most %d tracks\n", path.c_str(), kMaxTracks);
            continue;
        }
        // Rounds up to whole sectors: at 588 frames to a sector, a file of 589 frames takes 2.
        const uint64_t length = (track.info.frames + kFramesPerSector - 1) / kFramesPerSector;
        if (total + length > kMaxDiscSectors) {
            std::fprintf(stderr, "lentaro: %s: left out, a disc holds at most %u minutes\n", path.c_str(),
                         kMaxDiscSectors / (60 * kSectorsPerSecond));
            // The loop goes on, so a shorter file later in the list may still fit.
            continue;
        }
        total += length;
        sectors.push_back(static_cast<uint32_t>(length));
        disc->tracks_.push_back(std::move(track));
    }
    if (disc->tracks_.empty()) {
        *reason = kNoAudioFiles;
        return nullptr;
    }
    disc->SetTrackLengths(sectors);
    return disc;
}

AudioFileDisc::~AudioFileDisc() = default;

std::string AudioFileDisc::TitleOrName(int track) const {
    if (track < 1 || static_cast<size_t>(track) > tracks_.size()) return {};
    const Track& file = tracks_[static_cast<size_t>(track - 1)];
    return file.info.title.empty() ? std::filesystem::path(file.path).stem().string() : file.info.title;
}

void AudioFileDisc::CloseFile() {
    stream_.reset();
    // Tracks count from 1, so 0 matches none.
    streamTrack_ = 0;
}

bool AudioFileDisc::ReadTrack(int track, uint64_t at, int16_t* out, size_t frames) {
    // A file that would not open is tried again at the next read, as a
    // stream that failed a read opens its file again.
    if (streamTrack_ != track || !stream_) {
        // One file open at a time: a folder of a thousand tracks needs one descriptor.
        stream_.reset();
        std::string ignored;
        const Track& file = tracks_[static_cast<size_t>(track - 1)];
        stream_ = AudioFileStream::Open(file.path, file.info, &ignored);
        streamTrack_ = track;
    }
    return stream_ && stream_->Read(at, out, frames);
}

bool AudioFileDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    return ReadByTrack(firstFrame, out, frames, [this](int n, uint64_t at, int16_t* to, size_t span) {
        const uint64_t length = tracks_[static_cast<size_t>(n - 1)].info.frames;
        // The padding after the file's last frame stays silent.
        if (at >= length) return true;
        // Stops at the file's last frame: with 100 frames left and a span of 588, the other 488
        // are not written here.
        return ReadTrack(n, at, to, static_cast<size_t>(std::min<uint64_t>(span, length - at)));
    });
}

}  // namespace platform::disc
