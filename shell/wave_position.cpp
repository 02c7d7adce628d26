// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wave_position.h"

#include <algorithm>
#include <cstdio>

#include "resources/control_ids.h"

namespace shell {

namespace {

// File bytes heard per second: Octave Down plays every sample twice.
uint64_t BytesPerSecond(const wave::WavePlayer& wave) {
    const platform::WaveFormat* f = wave.Format();
    if (!f || f->avgBytesPerSec == 0) return 0;
    // 16-bit stereo at 44100 Hz gives 176400, or 88200 in Octave Down.
    return wave.Settings().playback == wave::PlaybackMode::OctaveDown ? f->avgBytesPerSec / 2 : f->avgBytesPerSec;
}

// Where a cycled pass starts in the played file.
uint32_t PlayStart(const wave::WavePlayer& wave) { return wave.Cycle() ? wave.SectionStart() : 0; }

}  // namespace

// 754 tenths give "01:15.4"; minutes do not roll over into hours, so 60000 tenths give "100:00.0".
std::string TenthsText(uint64_t tenths) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
    return text;
}

// HeardByte works from the old from_ and since_, so the stopping place is worked out before either
// is replaced.
void WavePosition::StateChanged(const wave::WavePlayer& wave, uint32_t nowMs) {
    const wave::WaveState now = wave.State();
    // A repeated call must not restart the clock of a playback under way.
    if (now == state_) return;
    // Where it stopped, for the display to keep.
    if (state_ == wave::WaveState::Playing) stopped_ = wave.Climbing() ? 0 : static_cast<uint32_t>(HeardByte(wave, nowMs));
    if (now == wave::WaveState::Recording) stopped_ = 0;
    if (now == wave::WaveState::Playing) from_ = wave.PlayedFrom();
    state_ = now;
    since_ = nowMs;
}

void WavePosition::Sought(uint32_t byte, uint32_t nowMs) {
    if (state_ != wave::WaveState::Playing) {
        stopped_ = byte;
        return;
    }
    // Both move together, as HeardByte adds the bytes played since since_ to from_.
    from_ = byte;
    since_ = nowMs;
}

uint64_t WavePosition::HeardByte(const wave::WavePlayer& wave, uint32_t nowMs) const {
    const uint64_t start = PlayStart(wave);
    const uint64_t length = wave.File(wave.PlayedFileIndex()).length;
    // An empty section does not bound the cycle; the file's length does.
    const uint64_t end = wave.Cycle() && wave.SectionEnd() > start ? wave.SectionEnd() : length;
    const uint64_t from = std::max<uint64_t>(start, from_);
    // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps past
    // zero. Cycling from 100000 to 300000, a count of 350000 is heard at 100000 + 250000 % 200000
    // = 150000.
    const uint64_t at = from + BytesPerSecond(wave) * (nowMs - since_) / 1000;
    // Round the section while it cycles; once through, at its end.
    if (wave.Cycle() && end > start && at >= end) return start + (at - start) % (end - start);
    return std::min(at, end);
}

std::string WavePosition::Text(const wave::WavePlayer& wave, uint32_t nowMs) const {
    const platform::WaveFormat* f = wave.Format();
    if (!f || f->avgBytesPerSec == 0) return {};
    const uint64_t elapsedMs = nowMs - since_;
    switch (state_) {
        case wave::WaveState::Recording: return TenthsText(elapsedMs / 100);
        case wave::WaveState::Playing:
            if (wave.Climbing()) return TenthsText(elapsedMs / 100);
            // Divided by the full rate, so Octave Down shows file time: after one second from the
            // start, 88200 bytes at 176400 a second read 00:00.5.
            return TenthsText(HeardByte(wave, nowMs) * 10 / f->avgBytesPerSec);
        case wave::WaveState::Idle: break;
    }
    if (!wave.RecordingAvailable()) return {};
    // Widened first, since ten times a 32-bit offset overflows past about 429 MB.
    return TenthsText(static_cast<uint64_t>(stopped_) * 10 / f->avgBytesPerSec);
}

void WavePosition::Show(const wave::WavePlayer& wave, platform::WindowHandle mainWindow, uint32_t nowMs) {
    const std::string text = Text(wave, nowMs);
    // shown_ starts empty, so an empty text at the start writes nothing either.
    if (text == shown_) return;
    shown_ = text;
    platform::Ui().SetText(mainWindow, ids::kWavePositionDisplay, text);
}

}  // namespace shell
