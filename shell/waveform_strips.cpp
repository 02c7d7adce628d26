// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/waveform_strips.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cd/cd_player.h"
#include "platform/cd_passage.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"
#include "shell/open_source.h"
#include "waveform/peak_cache.h"

namespace shell {

namespace {

using platform::PackTmsf;
using platform::Ui;
using platform::WindowHandle;

constexpr uint64_t kFramesPerSector = 588;
constexpr uint64_t kFramesPerSecond = 44100;

uint64_t SectorsOf(uint32_t tmsf) {
    return (uint64_t{platform::TmsfMinute(tmsf)} * 60 + platform::TmsfSecond(tmsf)) * 75 + platform::TmsfFrame(tmsf);
}

uint32_t TmsfOfSectors(int track, uint64_t sectors) {
    return PackTmsf(static_cast<uint32_t>(track), static_cast<uint32_t>(sectors / (75 * 60)),
                    static_cast<uint32_t>(sectors / 75 % 60), static_cast<uint32_t>(sectors % 75));
}

// The cache knows a source by its full path; a drive or the demo disc has
// none to date it by and is read each time.
std::string CachePathOf(const std::string& source) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(source, ec);
    return ec ? std::string() : p.string();
}

// Asked for each time: the folder follows the environment.
waveform::PeakCache Cache() { return waveform::PeakCache(waveform::CacheFolder()); }

// A frame of the track as the cycle fields write it: whole tenths.
void WriteTenths(WindowHandle w, int id, uint64_t frame) {
    const uint64_t tenths = (frame * 10 + kFramesPerSecond / 2) / kFramesPerSecond;
    platform::ShowFieldTime({w, id}, static_cast<uint32_t>(tenths / 600), static_cast<uint32_t>(tenths / 10 % 60),
                            static_cast<int>(tenths % 10));
}

}  // namespace

platform::WaveformMarks CdWaveform::MarksOf(const cd::CDPlayer& cd, uint32_t position) const {
    platform::WaveformMarks m;
    const uint32_t track = static_cast<uint32_t>(key_.track);
    if (platform::TmsfTrack(cd.CycleStart()) == track && platform::TmsfTrack(cd.CycleEnd()) == track) {
        m.bandFirst = std::min(key_.frames, SectorsOf(cd.CycleStart()) * kFramesPerSector);
        m.bandLast = std::min(key_.frames, SectorsOf(cd.CycleEnd()) * kFramesPerSector);
        m.band = m.bandLast > m.bandFirst;
    }
    if (platform::TmsfTrack(position) == track) {
        m.playhead = true;
        m.playFrame = std::min(key_.frames, SectorsOf(position) * kFramesPerSector);
        if (!cd.NotPlaying()) m.playRate = static_cast<double>(kFramesPerSecond) * cd.HeardLiveSpeed() / 100.0;
    }
    return m;
}

void CdWaveform::Show(WindowHandle w, const platform::WaveformMarks& m) {
    if (m.band == shown_.band && m.bandFirst == shown_.bandFirst && m.bandLast == shown_.bandLast &&
        m.playhead == shown_.playhead && m.playFrame == shown_.playFrame && m.playRate == shown_.playRate)
        return;
    shown_ = m;
    Ui().SetWaveformMarks(w, ids::kCdWaveform, m);
}

void CdWaveform::Sync(session::Session& s, WindowHandle w) {
    cd::CDPlayer* cd = s.Cd();
    Key key;
    platform::CdPassageSource* passages = platform::CdPassages();
    if (cd && cd->DiscPresent() && passages) {
        const int track = cd->CurrentTrack();
        const uint32_t length = cd->LengthOfTrack(track);
        const uint64_t sectors = (uint64_t{platform::MsfMinute(length)} * 60 + platform::MsfSecond(length)) * 75 +
                                 platform::MsfFrame(length);
        uint64_t from = 0, to = 0;
        if (sectors > 0 && passages->PassageFrames(PackTmsf(static_cast<uint32_t>(track), 0, 0, 0),
                                                   TmsfOfSectors(track, sectors), &from, &to)) {
            key = Key{CurrentSourceName(), SourceOpenings(), track, from, to - from};
        }
    }
    if (!(key == key_)) {
        builder_.Cancel();
        key_ = key;
        peaks_.reset();
        stored_ = true;
        if (key_.frames > 0) {
            const waveform::CacheKey cacheKey{CachePathOf(key_.source), key_.track, key_.frames};
            peaks_ = cacheKey.source.empty() ? nullptr : Cache().Load(cacheKey);
            if (!peaks_) {
                stored_ = cacheKey.source.empty();
                peaks_ = builder_.Start(key_.first, key_.frames, [](uint64_t frame, int16_t* out, size_t n) {
                    platform::CdPassageSource* source = platform::CdPassages();
                    if (!source) return false;
                    source->ReadPassage(frame, out, n);
                    return true;
                });
            }
        }
        Ui().SetWaveformPeaks(w, ids::kCdWaveform, peaks_);
        shown_ = {};
        Ui().SetWaveformMarks(w, ids::kCdWaveform, shown_);
    }
    if (!stored_ && peaks_ && peaks_->Complete() && builder_.Succeeded()) {
        // Written here, on the window's thread, so a build cut short by a
        // change of source is never stored under the old one's name.
        stored_ = true;
        Cache().Store({CachePathOf(key_.source), key_.track, key_.frames}, *peaks_);
    }
    if (cd && key_.frames > 0) Show(w, MarksOf(*cd, cd->ShownPosition()));
}

void CdWaveform::PositionShown(session::Session& s, WindowHandle w, uint32_t tmsf) {
    if (s.Cd() && key_.frames > 0) Show(w, MarksOf(*s.Cd(), tmsf));
}

void CdWaveform::OnEdit(session::Session& s, WindowHandle w, const platform::Event& e) {
    cd::CDPlayer* cd = s.Cd();
    if (!cd || key_.frames == 0 || cd->CurrentTrack() != key_.track) return;
    if (e.code == platform::kWaveformSeek) {
        cd->MoveTo(TmsfOfSectors(key_.track, std::min(e.frameFrom, key_.frames - 1) / kFramesPerSector));
    } else if (e.code == platform::kWaveformBand) {
        // Through the fields, so the band keeps the rules typed times keep.
        WriteTenths(w, ids::kCycleStartField, std::min(e.frameFrom, e.frameTo));
        cd->CommitCycleStart();
        WriteTenths(w, ids::kCycleEndField, std::max(e.frameFrom, e.frameTo));
        cd->CommitCycleEnd();
    }
    Sync(s, w);
}

void CdWaveform::Stop() {
    builder_.Cancel();
    // A window made again (the tests' harness) starts from nothing.
    key_ = {};
    peaks_.reset();
    stored_ = true;
    shown_ = {};
}

}  // namespace shell
