// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/cdio_disc.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

namespace platform::disc {

namespace {

// libcdio's driver for an image by its extension; DRIVER_UNKNOWN for none.
driver_id_t ImageDriver(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case lets DISC.CUE match too. The parameter is unsigned because tolower is undefined
    // for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".cue" ? DRIVER_BINCUE : ext == ".toc" ? DRIVER_CDRDAO : ext == ".nrg" ? DRIVER_NRG : DRIVER_UNKNOWN;
}

}  // namespace

bool IsDiscImagePath(const std::string& path) { return ImageDriver(path) != DRIVER_UNKNOWN; }

// The static's initializer runs a single time, however often this is called, and installs a
// handler that discards libcdio's messages.
void QuietCdio() {
    static const bool once = [] {
        cdio_log_set_handler([](cdio_log_level_t, const char*) {});
        return true;
    }();
    (void)once;
}

std::unique_ptr<CdioDisc> CdioDisc::Open(const std::string& path, Kind kind, std::string* reason) {
    QuietCdio();
    std::unique_ptr<CdioDisc> disc(new CdioDisc(path, kind));
    if (!disc->Connect()) {
        *reason = kind == Kind::Drive ? "not a CD drive libcdio can open" : "not a disc image libcdio can read";
        return nullptr;
    }
    // ReadToc stands first in the test so that it runs for drives as well. A drive without a
    // readable disc is still returned, with an empty track table that Reload can fill later; an
    // image has no such second chance.
    if (!disc->ReadToc() && kind == Kind::Image) {
        *reason = "the image holds no tracks libcdio can read";
        return nullptr;
    }
    return disc;
}

CdioDisc::~CdioDisc() {
    if (cdio_) cdio_destroy(cdio_);
}

// Keeps a handle that is already open, so a caller that wants a new one must destroy the old one
// and null cdio_ first.
bool CdioDisc::Connect() {
    if (cdio_) return true;
    cdio_ = cdio_open(path_.c_str(), kind_ == Kind::Image ? ImageDriver(path_) : DRIVER_DEVICE);
    return cdio_ != nullptr;
}

// Clears the old table and titles before anything can fail, and sets the new ones only after every
// check has passed. A failure thus leaves a disc with no tracks, not a mix of two.
bool CdioDisc::ReadToc() {
    SetTrackTable({}, 0);
    SetTitles({}, {});
    if (!cdio_) return false;
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
    const lsn_t firstLsn = cdio_get_track_lsn(cdio_, first);
    const lsn_t leadOut = cdio_get_track_lsn(cdio_, CDIO_CDROM_LEADOUT_TRACK);
    if (firstLsn == CDIO_INVALID_LSN || leadOut == CDIO_INVALID_LSN || leadOut <= firstLsn) return false;
    // An image may claim any length; the transport's times name 255 minutes.
    if (static_cast<uint64_t>(leadOut - firstLsn) > kMaxDiscSectors) return false;
    std::vector<uint32_t> starts;
    for (track_t t = first; t < first + count; ++t) {
        const lsn_t lsn = cdio_get_track_lsn(cdio_, t);
        if (lsn == CDIO_INVALID_LSN || lsn < firstLsn || lsn > leadOut) return false;
        // Tracks of no length would make two tracks of one place.
        if (!starts.empty() && static_cast<uint32_t>(lsn - firstLsn) <= starts.back()) return false;
        // Starts are relative to the first track: tracks at sectors 150 and 1150 are stored as 0
        // and 1000. Read adds firstLsn_ back.
        starts.push_back(static_cast<uint32_t>(lsn - firstLsn));
    }
    firstLsn_ = firstLsn;
    SetTrackTable(std::move(starts), static_cast<uint32_t>(leadOut - firstLsn));
    ReadCdText(first, count);
    return true;
}

// Entry 0 is the disc's own title. A track without a title gets an empty string, so the list stays
// in step with the track numbers; without CD-Text both titles and list are empty.
void CdioDisc::ReadCdText(track_t first, track_t count) {
    std::string disc;
    std::vector<std::string> tracks;
    if (cdtext_t* text = cdio_get_cdtext(cdio_)) {
        if (const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, 0)) disc = title;
        for (track_t t = first; t < first + count; ++t) {
            const char* title = cdtext_get_const(text, CDTEXT_FIELD_TITLE, t);
            tracks.emplace_back(title ? title : "");
        }
    }
    SetTitles(std::move(disc), std::move(tracks));
}

// Works in batches of whole sectors. A batch that fails becomes silence and the loop carries on,
// so one bad spot costs only its own batch, though the result is then false.
bool CdioDisc::Read(uint64_t firstFrame, int16_t* out, size_t frames) {
    bool ok = true;
    while (frames > 0) {
        const uint64_t sector = firstFrame / kFramesPerSector;
        if (!cdio_ || sector >= TotalSectors()) {
            // Past the end of the disc there is only silence.
            std::fill(out, out + 2 * frames, int16_t{0});
            return ok && cdio_ != nullptr;
        }
        // Nonzero in the first batch at most, as later ones begin on a sector boundary.
        const size_t skip = static_cast<size_t>(firstFrame % kFramesPerSector);
        // The least of what batch_ holds, what the request touches and what the disc has left. At
        // 588 frames to a sector, 1000 frames from frame 1000 start in sector 1 with a skip of 412
        // and touch 3 sectors.
        const size_t sectors = static_cast<size_t>(std::min<uint64_t>(
            {kBatchSectors, (skip + frames + kFramesPerSector - 1) / kFramesPerSector, TotalSectors() - sector}));
        const size_t take = std::min(frames, sectors * kFramesPerSector - skip);
        if (cdio_read_audio_sectors(cdio_, batch_, static_cast<lsn_t>(sector) + firstLsn_,
                                    static_cast<uint32_t>(sectors)) == DRIVER_OP_SUCCESS) {
            // Red Book samples are little-endian.
            const uint8_t* from = batch_ + skip * 4;
            for (size_t i = 0; i < 2 * take; ++i) {
                // Joining the bytes by hand gives the same sample on any host: 0x34 then 0x12 make
                // 0x1234.
                out[i] = static_cast<int16_t>(from[2 * i] | from[2 * i + 1] << 8);
            }
        } else {
            std::fill(out, out + 2 * take, int16_t{0});
            ok = false;
        }
        out += 2 * take;
        firstFrame += take;
        frames -= take;
    }
    return ok;
}

bool CdioDisc::OpenTray() {
    // With no handle open, the drive is ejected by its path.
    if (!cdio_) return cdio_eject_media_drive(path_.c_str()) == DRIVER_OP_SUCCESS;
    // Ejecting frees the handle; closing the tray opens a new one.
    return cdio_eject_media(&cdio_) == DRIVER_OP_SUCCESS;
}

// The result of closing the tray is not looked at: what counts is whether Reload then finds a disc
// with a readable track table.
bool CdioDisc::CloseTray() {
    driver_id_t driver = DRIVER_DEVICE;
    cdio_close_tray(path_.c_str(), &driver);
    return Reload();
}

bool CdioDisc::Reload() {
    // Connect would return at once with the old handle, so that one has to go first.
    if (cdio_) {
        cdio_destroy(cdio_);
        cdio_ = nullptr;
    }
    return Connect() && ReadToc();
}

}  // namespace platform::disc
