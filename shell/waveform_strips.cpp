// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/waveform_strips.h"

#include <algorithm>
#include <vector>
#include <filesystem>
#include <system_error>

#include "cd/cd_player.h"
#include "platform/cd_passage.h"
#include "platform/time_field_text.h"
#include "resources/control_ids.h"
#include "shell/open_source.h"
#include "shell/recent_sources.h"
#include "platform/files.h"
#include "wave/section_fields.h"
#include "wave/wave_player.h"
#include "waveform/peak_cache.h"

namespace shell {

namespace {

using platform::PackTmsf;
using platform::Ui;
using platform::WindowHandle;

constexpr uint64_t kFramesPerSector = 588;
constexpr uint64_t kFramesPerSecond = 44100;

uint64_t SectorsOf(uint32_t tmsf) { return platform::TmsfSectors(tmsf); }

uint32_t TmsfOfSectors(int track, uint64_t sectors) {
    return platform::TmsfAtSectors(static_cast<uint32_t>(track), static_cast<uint32_t>(sectors));
}

// The cache knows a source by its full path; a drive or the demo disc has
// none to date it by and is read each time.
std::string CachePathOf(const std::string& source) {
    if (source.empty() || source == kDemoSourceName) return {};
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(source, ec);
    return ec ? std::string() : p.string();
}

// Asked for each time: the folder follows the environment.
waveform::PeakCache Cache() { return waveform::PeakCache(waveform::CacheFolder()); }

// A frame as a time field writes it: whole tenths.
void WriteTenths(WindowHandle w, int id, uint64_t frame, uint64_t perSecond = kFramesPerSecond) {
    const uint64_t tenths = (frame * 10 + perSecond / 2) / perSecond;
    platform::ShowFieldTime({w, id}, static_cast<uint32_t>(tenths / 600), static_cast<uint32_t>(tenths / 10 % 60),
                            static_cast<int>(tenths % 10));
}

// Told only when they change: the strip repaints on each.
void Show(WindowHandle w, int id, platform::WaveformMarks& shown, const platform::WaveformMarks& m) {
    if (m.band == shown.band && m.bandFirst == shown.bandFirst && m.bandLast == shown.bandLast &&
        m.playhead == shown.playhead && m.playFrame == shown.playFrame && m.playRate == shown.playRate)
        return;
    shown = m;
    Ui().SetWaveformMarks(w, id, m);
}

// Frames of the played file, as 16-bit stereo for the peaks: 8-bit samples
// are unsigned, mono is heard on both sides.
bool ReadWaveFrames(platform::files::FileHandle fd, const platform::WaveFormat& f, int16_t* out, size_t frames,
                    uint8_t* raw) {
    const size_t block = f.blockAlign;
    const int64_t got = platform::files::Read(fd, raw, static_cast<uint32_t>(frames * block));
    if (got < 0) return false;
    const size_t whole = static_cast<size_t>(got) / block;
    std::fill(out, out + 2 * frames, int16_t{0});
    for (size_t i = 0; i < whole; ++i) {
        for (size_t ch = 0; ch < 2; ++ch) {
            const size_t c = std::min<size_t>(ch, f.channels - 1u);
            const uint8_t* s = raw + i * block + c * (f.bitsPerSample / 8u);
            out[2 * i + ch] = f.bitsPerSample == 8 ? static_cast<int16_t>((s[0] - 128) * 256)
                                                   : static_cast<int16_t>(s[0] | (s[1] << 8));
        }
    }
    return true;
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

void CdWaveform::Sync(session::Session& s, WindowHandle w) {
    cd::CDPlayer* cd = s.Cd();
    // Compared in place, as the WAVE strip's: nothing is allocated per event.
    int track = 0;
    uint64_t first = 0, frames = 0;
    platform::CdPassageSource* passages = platform::CdPassages();
    if (cd && cd->DiscPresent() && passages) {
        const int t = cd->CurrentTrack();
        const uint32_t length = cd->LengthOfTrack(t);
        const uint64_t sectors = platform::MsfSectors(length);
        uint64_t from = 0, to = 0;
        if (sectors > 0 && passages->PassageFrames(PackTmsf(static_cast<uint32_t>(t), 0, 0, 0),
                                                   TmsfOfSectors(t, sectors), &from, &to)) {
            track = t;
            first = from;
            frames = to - from;
        }
    }
    const bool same = frames == 0 ? key_.frames == 0
                                  : key_.frames == frames && key_.first == first && key_.track == track &&
                                        key_.opening == SourceOpenings() && key_.source == CurrentSourceName();
    if (!same) {
        builder_.Cancel();
        key_ = frames == 0 ? Key{} : Key{CurrentSourceName(), SourceOpenings(), track, first, frames};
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
    if (cd && key_.frames > 0) Show(w, ids::kCdWaveform, shown_, MarksOf(*cd, cd->ShownPosition()));
}

void CdWaveform::PositionShown(session::Session& s, WindowHandle w, uint32_t tmsf) {
    if (s.Cd() && key_.frames > 0) Show(w, ids::kCdWaveform, shown_, MarksOf(*s.Cd(), tmsf));
}

void CdWaveform::OnEdit(session::Session& s, WindowHandle w, const platform::Event& e) {
    cd::CDPlayer* cd = s.Cd();
    if (!cd || key_.frames == 0 || cd->CurrentTrack() != key_.track) return;
    if (e.code == platform::kWaveformSeek) {
        // A recording takes the frames as they play: a jump would cut into it.
        if (s.Wave().State() == wave::WaveState::Recording) return;
        cd->MoveTo(TmsfOfSectors(key_.track, std::min(e.frameFrom, key_.frames - 1) / kFramesPerSector));
    } else if (e.code == platform::kWaveformDragging) {
        // Shown as it goes; the CD takes the cycle on release, so a drag does
        // not restart it at every pixel.
        WriteTenths(w, ids::kCycleStartField, e.frameFrom);
        WriteTenths(w, ids::kCycleEndField, e.frameTo);
    } else if (e.code == platform::kWaveformBand) {
        // The strip ignored the marks while it was dragged: they are told again.
        shown_ = {};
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

void WaveWaveform::Sync(session::Session& s, WindowHandle w, uint64_t heardByte) {
    const wave::WavePlayer& wave = s.Wave();
    const platform::WaveFormat* f = wave.Format();
    // A file is read once it is whole: not while it is recorded or converted.
    const bool usable = f && f->blockAlign > 0 && f->blockAlign <= 8 && (f->bitsPerSample == 8 || f->bitsPerSample == 16) &&
                        wave.RecordingAvailable() && wave.State() != wave::WaveState::Recording && !s.Converting();
    const wave::FileRecord& file = wave.File(wave.PlayedFileIndex());
    const bool drawable = usable && !file.path.empty() && file.length >= f->blockAlign;
    // Compared in place: this runs after every event, and allocates nothing
    // until the file changes.
    const bool same = drawable ? key_.files == files_ && key_.index == wave.PlayedFileIndex() &&
                                     key_.length == file.length
                               : key_.length == 0;
    if (!same && (usable || key_.length > 0)) {
        key_ = drawable ? Key{files_, wave.PlayedFileIndex(), file.length} : Key{};
        peaks_.reset();
        if (key_.length > 0) {
            format_ = *f;
            read_ = 0;
            peaks_ = std::make_shared<platform::WavePeaks>(key_.length / format_.blockAlign);
        }
        Ui().SetWaveformPeaks(w, ids::kWaveWaveform, peaks_);
        shown_ = {};
        Ui().SetWaveformMarks(w, ids::kWaveWaveform, shown_);
    }
    if (!peaks_ || !f) return;
    ReadSome(file.path);
    platform::WaveformMarks m;
    m.bandFirst = std::min<uint64_t>(wave.SectionStart() / format_.blockAlign, peaks_->TotalFrames());
    m.bandLast = std::min<uint64_t>(wave.SectionEnd() / format_.blockAlign, peaks_->TotalFrames());
    m.band = m.bandLast > m.bandFirst;
    m.playhead = true;
    m.playFrame = std::min<uint64_t>(heardByte / format_.blockAlign, peaks_->TotalFrames());
    if (wave.State() == wave::WaveState::Playing && !wave.Climbing())
        m.playRate = wave.PlayedFileIndex() == 0 ? f->samplesPerSec / 2.0 : f->samplesPerSec;
    Show(w, ids::kWaveWaveform, shown_, m);
}

std::optional<uint32_t> WaveWaveform::OnEdit(session::Session& s, WindowHandle w, const platform::Event& e) {
    const platform::WaveFormat* f = s.Wave().Format();
    if (!peaks_ || !f || f->samplesPerSec == 0) return std::nullopt;
    if (e.code == platform::kWaveformSeek) {
        const uint64_t byte = std::min<uint64_t>(e.frameFrom, peaks_->TotalFrames()) * format_.blockAlign;
        return s.WaveEngine().SeekTo(static_cast<uint32_t>(byte));
    }
    const bool dragging = e.code == platform::kWaveformDragging;
    if ((e.code != platform::kWaveformBand && !dragging) || !Ui().IsEnabled(w, ids::kSectionStartField))
        return std::nullopt;
    // The fields count played time: Octave Down plays each frame twice.
    const uint64_t perSecond = s.Wave().PlayedFileIndex() == 0 ? f->samplesPerSec / 2 : f->samplesPerSec;
    if (dragging) {
        // Committed on release, as the CD's cycle is.
        WriteTenths(w, ids::kSectionStartField, e.frameFrom, perSecond);
        WriteTenths(w, ids::kSectionEndField, e.frameTo, perSecond);
        return std::nullopt;
    }
    shown_ = {};  // told again: the strip ignored them while dragged
    WriteTenths(w, ids::kSectionStartField, std::min(e.frameFrom, e.frameTo), perSecond);
    wave::CommitSectionStart(s.WaveEngine(), w);
    WriteTenths(w, ids::kSectionEndField, std::max(e.frameFrom, e.frameTo), perSecond);
    wave::CommitSectionEnd(s.WaveEngine(), w);
    return std::nullopt;
}

// A few seconds of the file after each event, on the window's thread: the
// strip fills in as the timers tick, and no descriptor stays open between
// events.
void WaveWaveform::ReadSome(const std::string& path) {
    constexpr int kPiecesPerEvent = 64;  // about 6 s of CD quality
    if (peaks_->Complete()) return;
    const platform::files::FileHandle fd = platform::files::OpenRead(path);
    if (fd == platform::files::kInvalidFile) return;
    // Pieces follow each other: one seek, then plain reads.
    if (!platform::files::Seek(fd, static_cast<uint32_t>(read_ * format_.blockAlign))) {
        platform::files::Close(fd);
        return;
    }
    for (int i = 0; i < kPiecesPerEvent && read_ < peaks_->TotalFrames(); ++i) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPieceFrames, peaks_->TotalFrames() - read_));
        if (!ReadWaveFrames(fd, format_, piece_, n, raw_)) break;
        peaks_->Add(piece_, n, 2);
        read_ += n;
    }
    platform::files::Close(fd);
}

void WaveWaveform::Stop() {
    key_ = {};
    peaks_.reset();
    shown_ = {};
}

}  // namespace shell
