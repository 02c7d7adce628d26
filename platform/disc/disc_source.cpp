/*
 * Keeps the table of sectors where a disc's tracks start, and finds the track a frame falls in.
 */
#include "platform/disc/disc_source.h"

#include <algorithm>
#include <utility>

namespace platform::disc {

int DiscSource::TrackAt(uint64_t frame) const {
    const uint64_t sector = frame / kFramesPerSector;
    // The first start past the sector has the wanted track's 1-based number as its index: with
    // starts 0, 10 and 20, sector 10 gives 2.
    const auto after = std::upper_bound(trackStarts_.begin(), trackStarts_.end(), sector);
    const int track = static_cast<int>(after - trackStarts_.begin());
    return std::max(track, 1);
}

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

}  // namespace platform::disc
