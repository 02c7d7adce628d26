// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/cue_disc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disc/audio_file_disc.h"
#include "platform/plain_text.h"

namespace platform::disc {

namespace {

// Turns a parsed cue sheet into a run of tracks and serves their frames from the files behind it.
// Open checks each file that has tracks, then records one span per track in sheet order, so track
// n is spans_[n - 1] and points by index into files_. Read works track by track and hands each
// piece to ReadRaw, which joins the bytes itself, or ReadDecoded, which goes through an
// AudioFileDisc. Both keep their last file open between calls in members no lock here guards, so
// calls to Read must not overlap.
constexpr size_t kRawChunkFrames = 4096;
constexpr uintmax_t kLargestCueSheet = 1 << 20;

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare "disc.cue" has no parent path; "." keeps folder + "/" + name from becoming a path at
    // the root.
    return folder.empty() ? "." : folder.string();
}

// What keeps a named file from being read as a track, in words; null for a
// regular file this process may read.
const char* NotAFile(const std::string& path, struct stat* info) {
    // stat follows links, so a link to a regular file passes and `info` describes its target,
    // whose size Open uses for raw files.
    if (stat(path.c_str(), info) != 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR: return "a missing file";
            case ELOOP: return "a link that leads round in a loop";
            case EACCES: return "a file in a folder Lentaro may not enter";
            default: return "a file that cannot be looked at";
        }
    }
    if (S_ISDIR(info->st_mode)) return "a folder, not a file";
    if (S_ISFIFO(info->st_mode) || S_ISSOCK(info->st_mode)) return "a pipe, not a file";
    if (S_ISCHR(info->st_mode) || S_ISBLK(info->st_mode)) return "a device, not a file";
    if (!S_ISREG(info->st_mode)) return "something that is not a file";
    if (access(path.c_str(), R_OK) != 0) return "a file Lentaro may not read";
    return nullptr;
}

}  // namespace

std::unique_ptr<CueDisc> CueDisc::Open(const std::string& cuePath, std::string* reason) {
    std::error_code error;
    // On failure file_size returns the largest uintmax_t, so a sheet that cannot be measured is
    // refused here too, before the text is read whole into memory.
    if (std::filesystem::file_size(cuePath, error) > kLargestCueSheet || error) {
        *reason = "not a cue sheet (far too long for one)";
        return nullptr;
    }
    std::ifstream in(cuePath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    CueSheet sheet;
    if (!ParseCueSheet(text.str(), &sheet, reason)) return nullptr;

    std::unique_ptr<CueDisc> disc(new CueDisc());
    const std::string folder = FolderOf(cuePath);
    std::vector<uint32_t> sectors;
    std::vector<std::string> titles;
    for (const CueFile& named : sheet.files) {
        // A FILE without tracks adds nothing to the disc, so it is not even looked up.
        if (named.tracks.empty()) continue;
        File file;
        file.path = std::filesystem::path(named.name).is_absolute() ? named.name : folder + "/" + named.name;
        // The name as a reason shows it: anyone may write a sheet.
        const std::string shown = PlainLine(named.name, 4096);
        file.raw = named.raw;
        file.bigEndian = named.bigEndian;
        struct stat info{};
        if (const char* wrong = NotAFile(file.path, &info)) {
            *reason = std::string("the cue sheet names ") + wrong + ": " + shown;
            return nullptr;
        }
        if (file.raw) {
            // A frame is two 16-bit samples, 4 bytes; an incomplete last frame is dropped, so 10
            // bytes count as 2 frames.
            file.frames = static_cast<uint64_t>(info.st_size) / 4;
        } else {
            std::string why;
            file.decoded = AudioFileDisc::Open({file.path}, false, &why);
            if (!file.decoded) {
                *reason = why == "not an audio file" ? "the cue sheet names a file that is not audio: " + shown
                                                     : "the cue sheet names an audio file that cannot be played: " +
                                                           shown + " (" + why + ")";
                return nullptr;
            }
            file.frames = file.decoded->TotalFrames();
        }
        // The index this file will have once it is pushed below. Spans hold an index because
        // files_ may move its elements as it grows.
        const size_t index = disc->files_.size();
        for (size_t t = 0; t < named.tracks.size(); ++t) {
            const CueTrack& track = named.tracks[t];
            const uint64_t from = uint64_t{track.start} * kFramesPerSector;
            // A track runs to the next one's start in the same file, the last to the file's end:
            // starts at sectors 150 and 450 give the first 300 sectors.
            const uint64_t to = t + 1 < named.tracks.size()
                                    ? uint64_t{named.tracks[t + 1].start} * kFramesPerSector
                                    : file.frames;
            if (from >= file.frames || to <= from) {
                *reason = "the cue sheet's track " + std::to_string(track.number) + " starts past the end of " +
                          shown;
                return nullptr;
            }
            // If the next track starts past the file's end, this span is cut at the end, and the
            // next turn of the loop refuses that track.
            disc->spans_.push_back({index, from, std::min(to, file.frames) - from, track.audio});
            // Lengths past a disc's are refused below, before any is cut to 32 bits.
            const uint64_t length = (disc->spans_.back().frames + kFramesPerSector - 1) / kFramesPerSector;
            sectors.push_back(static_cast<uint32_t>(std::min<uint64_t>(length, uint64_t{kMaxDiscSectors} + 1)));
            titles.push_back(track.title);
        }
        disc->files_.push_back(std::move(file));
    }
    uint64_t total = 0;
    for (uint32_t length : sectors) total += length;
    if (total > kMaxDiscSectors) {
        *reason = "the cue sheet's tracks last longer than the " +
                  std::to_string(kMaxDiscSectors / (60 * kSectorsPerSecond)) + " minutes a disc can hold";
        return nullptr;
    }
    disc->SetTrackLengths(sectors);
    disc->SetTitles(sheet.title, std::move(titles));
    return disc;
}

CueDisc::~CueDisc() {
    if (openRaw_ >= 0) close(openRaw_);
}

bool CueDisc::ReadRaw(File& file, uint64_t at, int16_t* out, size_t frames) {
    // Recovers the index from the address, so `file` must be an element of files_.
    const size_t index = static_cast<size_t>(&file - files_.data());
    if (openRaw_ < 0 || openRawIndex_ != index) {
        if (openRaw_ >= 0) close(openRaw_);
        openRaw_ = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
        openRawIndex_ = index;
        // openRaw_ is then negative, so the next read tries to open the file again.
        if (openRaw_ < 0) return false;
    }
    bytes_.resize(4 * kRawChunkFrames);
    while (frames > 0) {
        const size_t want = std::min(frames, kRawChunkFrames);
        const ssize_t got = pread(openRaw_, bytes_.data(), 4 * want, static_cast<off_t>(4 * at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 4) return false;
        // A short read may end inside a frame: 10 bytes give 2 frames, and the 2 bytes left over
        // are read again from the new `at`.
        const size_t n = static_cast<size_t>(got) / 4;
        for (size_t i = 0; i < 2 * n; ++i) {
            const uint8_t lo = bytes_[2 * i + (file.bigEndian ? 1 : 0)];
            const uint8_t hi = bytes_[2 * i + (file.bigEndian ? 0 : 1)];
            // Bytes 34 12 in a little-endian file, or 12 34 in a big-endian one, both give 0x1234.
            out[i] = static_cast<int16_t>(lo | hi << 8);
        }
        out += 2 * n;
        at += n;
        frames -= n;
    }
    return true;
}

bool CueDisc::ReadDecoded(File& file, uint64_t at, int16_t* out, size_t frames) {
    // Like the raw files, one audio file open at a time.
    if (openDecoded_ && openDecoded_ != &file) openDecoded_->decoded->CloseFile();
    // The pointer holds because files_ does not grow once Open has returned.
    openDecoded_ = &file;
    return file.decoded->Read(at, out, frames);
}

bool CueDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    return ReadByTrack(firstFrame, out, frames, [this](int n, uint64_t at, int16_t* to, size_t span) {
        const Span& track = spans_[static_cast<size_t>(n - 1)];
        // A data track, and the padding to the track's last whole sector, stay silent.
        if (!track.audio || at >= track.frames) return true;
        // With 100 frames of the track left and a span of 300, only 100 are read and the other 200
        // are left untouched.
        const size_t audio = static_cast<size_t>(std::min<uint64_t>(span, track.frames - at));
        File& file = files_[track.file];
        return file.raw ? ReadRaw(file, track.from + at, to, audio) : ReadDecoded(file, track.from + at, to, audio);
    });
}

}  // namespace platform::disc
