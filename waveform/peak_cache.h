// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Peaks kept between runs, one file a source and track in the user's cache
// folder, named by a hash of the source's path and the track. A file counts
// only while the source keeps the size and time it had when the peaks were
// made; a file that does not read back whole and unchanged is ignored (and
// made again). The folder is kept under a total size, the oldest files going
// first.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wave_peaks.h"

namespace waveform {

// $XDG_CACHE_HOME/lentaro, else ~/.cache/lentaro.
std::string CacheFolder();

struct CacheKey {
    std::string source;    // the path the source was opened from
    int track = 0;
    uint64_t frames = 0;   // the track's length
};

// The size and modification time that date a source (a folder: its audio
// files together); false when it has none to check against (a drive, the
// demo disc), which is then never cached.
bool SourceStamp(const std::string& path, uint64_t* size, int64_t* modifiedNs);

class PeakCache {
public:
    explicit PeakCache(std::string folder, uint64_t maxBytes = 64ull << 20)
        : folder_(std::move(folder)), maxBytes_(maxBytes) {}
    // The stored peaks, or null when there are none that may be trusted.
    std::shared_ptr<platform::WavePeaks> Load(const CacheKey& key) const;
    // Stores complete peaks atomically, then trims the folder; false when
    // nothing was written (no stamp, no folder, a write that failed).
    bool Store(const CacheKey& key, const platform::WavePeaks& peaks) const;
    std::string FileOf(const CacheKey& key) const;

private:
    void Trim() const;
    std::string folder_;
    uint64_t maxBytes_;
};

}  // namespace waveform
