// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the disc player plays: a table of tracks and a way to read a disc's
// 44100 Hz interleaved stereo frames. A CD frame (sector) is 1/75 s, 588 audio
// frames; tracks start and end on whole sectors, as on a real disc.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::disc {

constexpr uint32_t kFramesPerSector = 588;
constexpr uint32_t kSectorsPerSecond = 75;
constexpr uint32_t kFramesPerSecond = kFramesPerSector * kSectorsPerSecond;  // 44100
// The longest disc whose every time the transport can name: its minutes are
// one byte (255:59:74 at most), and a position counts the 2 s lead-in too.
constexpr uint32_t kMaxDiscSectors = 256 * 60 * kSectorsPerSecond - 1 - 2 * kSectorsPerSecond;

class DiscSource {
public:
    virtual ~DiscSource() = default;

    int TrackCount() const { return static_cast<int>(trackStarts_.size()); }
    // Track n (1-based) in sectors from the start of the disc.
    uint32_t TrackStart(int track) const { return trackStarts_[track - 1]; }
    uint32_t TrackSectors(int track) const { return TrackEnd(track) - TrackStart(track); }
    uint32_t TotalSectors() const { return endSector_; }
    uint64_t TotalFrames() const { return uint64_t{endSector_} * kFramesPerSector; }
    // The track that holds a frame; past the end, the last track.
    int TrackAt(uint64_t frame) const;

    // Fills `frames` frames from `firstFrame` on (silence past the end). Called
    // by one thread at a time, the one that plays. False when the medium could
    // not be read; `out` then holds silence where it failed.
    virtual bool Read(uint64_t firstFrame, int16_t* out, size_t frames) = 0;

    // The door of a real drive; a virtual disc has none to move.
    virtual bool HasTray() const { return false; }
    virtual bool OpenTray() { return true; }
    // Closes the tray and reads the table of contents again; false when no
    // disc is in it.
    virtual bool CloseTray() { return true; }
    // Looks at a drive again for a disc put in by hand; false when none is there.
    virtual bool Reload() { return TrackCount() > 0; }

    // Names where the source has them (a cue sheet's TITLE, CD-TEXT, tags,
    // file names); empty where it has none. Set by whoever opens the source,
    // and by a drive when it reads a disc, as plain lines (platform/plain_text.h).
    const std::string& DiscTitle() const { return discTitle_; }
    std::string TrackTitle(int track) const;  // 1-based
    void SetTitles(std::string disc, std::vector<std::string> tracks);

protected:
    // Tracks laid end to end from sector 0; the sources keep the whole
    // within kMaxDiscSectors.
    void SetTrackLengths(const std::vector<uint32_t>& sectors);
    void SetTrackTable(std::vector<uint32_t> starts, uint32_t endSector);
    // Read's walk over the tracks: `out` is first silenced, then each track's
    // part of the span is asked of `readTrack` (track, first frame within the
    // track, where, how many), which fills what the track holds and leaves its
    // padding silent. False when any part failed.
    using TrackReader = std::function<bool(int track, uint64_t at, int16_t* out, size_t frames)>;
    bool ReadByTrack(uint64_t firstFrame, int16_t* out, size_t frames, const TrackReader& readTrack);
    uint32_t TrackEnd(int track) const {
        return track < TrackCount() ? trackStarts_[track] : endSector_;
    }

private:
    std::vector<uint32_t> trackStarts_;
    uint32_t endSector_ = 0;
    std::string discTitle_;
    std::vector<std::string> trackTitles_;
};

}  // namespace platform::disc
