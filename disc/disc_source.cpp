// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/disc_source.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/plain_text.h"

namespace platform::disc {

// Finds the track holding a disc frame by counting the starts at or before its sector, so the
// starts must ascend. With starts 0, 3 and 8, sector 3 gives track 2.
int DiscSource::TrackAt(uint64_t frame) const {
    const uint64_t sector = frame / kFramesPerSector;
    const auto after = std::upper_bound(trackStarts_.begin(), trackStarts_.end(), sector);
    const int track = static_cast<int>(after - trackStarts_.begin());
    // A frame before the first start, or an empty table, still gives track 1.
    return std::max(track, 1);
}

// Tracks count from 1; a number without a stored title gives an empty string.
std::string DiscSource::TrackTitle(int track) const {
    if (track < 1 || static_cast<size_t>(track) > trackTitles_.size()) return {};
    return trackTitles_[static_cast<size_t>(track - 1)];
}

void DiscSource::SetTitles(std::string disc, std::vector<std::string> tracks) {
    // Titles come from tags and sheets anyone may write: one plain line each.
    discTitle_ = PlainLine(disc);
    trackTitles_.clear();
    for (const std::string& title : tracks) trackTitles_.push_back(PlainLine(title));
}

// Lays the tracks end to end from sector 0: lengths 3 and 5 give starts 0 and 3, end 8.
void DiscSource::SetTrackLengths(const std::vector<uint32_t>& sectors) {
    std::vector<uint32_t> starts;
    uint32_t at = 0;
    for (uint32_t length : sectors) {
        starts.push_back(at);
        at += length;
    }
    SetTrackTable(std::move(starts), at);
}

void DiscSource::SetTrackTable(std::vector<uint32_t> starts, uint32_t endSector) {
    trackStarts_ = std::move(starts);
    endSector_ = endSector;
}

bool DiscSource::ReadByTrack(uint64_t firstFrame, int16_t* out, size_t frames, const TrackReader& readTrack) {
    bool ok = true;
    // Silence goes in first, so frames past the disc's end read as zeros.
    std::fill(out, out + 2 * frames, int16_t{0});
    while (frames > 0 && firstFrame < TotalFrames()) {
        const int n = TrackAt(firstFrame);
        const uint64_t start = uint64_t{TrackStart(n)} * kFramesPerSector;
        const uint64_t end = start + uint64_t{TrackSectors(n)} * kFramesPerSector;
        // Stops at the track's end: of 250 frames wanted with 100 left, this pass reads 100.
        const size_t span = static_cast<size_t>(std::min<uint64_t>(frames, end - firstFrame));
        // A failed track doesn't stop the later ones from being read.
        if (!readTrack(n, firstFrame - start, out, span)) ok = false;
        out += 2 * span;
        firstFrame += span;
        frames -= span;
    }
    return ok;
}

}  // namespace platform::disc
