// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A disc read through libcdio: a drive's device node or a disc image (.cue,
// .toc, .nrg). Sectors are read on the player's thread as it plays.
#include <memory>
#include <string>

#include "disc/disc_source.h"

typedef struct _CdIo CdIo_t;
typedef uint8_t track_t;

namespace platform::disc {

class CdioDisc : public DiscSource {
public:
    enum class Kind { Drive, Image };
    // Null, with `reason` set, when libcdio cannot open it. A drive without a
    // disc opens, with no tracks.
    static std::unique_ptr<CdioDisc> Open(const std::string& path, Kind kind, std::string* reason);
    ~CdioDisc() override;

    bool Read(uint64_t firstFrame, int16_t* out, size_t frames) override;
    bool HasTray() const override { return kind_ == Kind::Drive; }
    bool OpenTray() override;
    bool CloseTray() override;
    bool Reload() override;

private:
    CdioDisc(std::string path, Kind kind) : path_(std::move(path)), kind_(kind) {}
    bool Connect();
    bool ReadToc();
    void ReadCdText(track_t first, track_t count);  // the disc's and the tracks' TITLE

    static constexpr size_t kBatchSectors = 16;

    std::string path_;
    Kind kind_;
    CdIo_t* cdio_ = nullptr;
    int32_t firstLsn_ = 0;
    uint8_t batch_[kBatchSectors * kFramesPerSector * 4] = {};
};

// A disc image libcdio reads, by its extension (.cue, .toc, .nrg, any case).
bool IsDiscImagePath(const std::string& path);

// Keeps libcdio's own messages off standard error: the player names the path
// and the reason in one line of its own.
void QuietCdio();

}  // namespace platform::disc
