// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The waveform strips kept in step with the engines. The CD pane's: the
// current track's peaks (from the cache, else read beside the player), the
// cycle as its band and the position as its playhead; its mouse edits turned
// into cycle times (through the cycle fields, in tenths) and moves. The WAVE
// pane's: the file that plays (the recording or its converted file), with the
// section as its band, edited through the section fields.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wave_peaks.h"
#include "platform/window_system.h"
#include "session/session.h"
#include "waveform/peak_builder.h"

namespace shell {

class CdWaveform {
public:
    // After every event of the main window: a new source or track starts its
    // peaks; the band and playhead follow the cycle and the position.
    void Sync(session::Session& s, platform::WindowHandle w);
    // The position display moved (also while the CD winds, between events).
    void PositionShown(session::Session& s, platform::WindowHandle w, uint32_t tmsf);
    // A WaveformEdit of the CD strip.
    void OnEdit(session::Session& s, platform::WindowHandle w, const platform::Event& e);
    // Shutdown: no read goes on beside a player that goes.
    void Stop();
    // Until the peaks being read are complete (or failed).
    void WaitForPeaks() { builder_.Wait(); }

private:
    struct Key {
        std::string source;
        int opening = 0;
        int track = 0;
        uint64_t first = 0, frames = 0;
    };
    platform::WaveformMarks MarksOf(const cd::CDPlayer& cd, uint32_t position) const;

    Key key_;
    std::shared_ptr<platform::WavePeaks> peaks_;
    bool stored_ = true;  // complete peaks went to the cache (or never will)
    platform::WaveformMarks shown_;
    waveform::PeakBuilder builder_;
};

class WaveWaveform {
public:
    // After every event: a new recording or converted file starts its peaks
    // once no conversion writes it; `heardByte` is where playback is heard
    // in the played file (as the WAVE position display has it).
    void Sync(session::Session& s, platform::WindowHandle w, uint64_t heardByte);
    // A recording ended or a conversion finished: the played file is new.
    void FilesChanged() { ++files_; }
    // A click answers the byte of the played file playback goes on from.
    std::optional<uint32_t> OnEdit(session::Session& s, platform::WindowHandle w, const platform::Event& e);
    void Stop();

private:
    void ReadSome(const std::string& path);
    // A new recording or converted file bumps `files`: no path need be kept.
    struct Key {
        int files = 0;
        int index = 0;
        uint32_t length = 0;
    };
    Key key_;
    int files_ = 0;
    platform::WaveFormat format_{};
    uint64_t read_ = 0;  // frames of the file in the peaks so far
    std::shared_ptr<platform::WavePeaks> peaks_;
    platform::WaveformMarks shown_;
    // Held here, not on the heap: the same for every file.
    static constexpr size_t kPieceFrames = 4096;
    int16_t piece_[2 * kPieceFrames] = {};
    uint8_t raw_[8 * kPieceFrames] = {};
};

}  // namespace shell
