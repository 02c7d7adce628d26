// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The WAVE pane's position display: how far into the played file the sound
// heard is (or, while recording, how much has been recorded), in tenths of a
// second. The wave engine keeps no clock of what the device has played, so
// this follows the time since playback started, wrapped in the section while
// it cycles; a climb shows the time into the pass heard.
#include <cstdint>
#include <string>

#include "platform/window_system.h"
#include "wave/wave_player.h"

namespace shell {

class WavePosition {
public:
    // After every change of the wave engine's state.
    void StateChanged(const wave::WavePlayer& wave, uint32_t nowMs);
    // Recording, as of the last state change it was told.
    bool Recording() const { return state_ == wave::WaveState::Recording; }
    // A pass of a climb has begun.
    void PassHeard(uint32_t nowMs) { since_ = nowMs; }
    // The place a seek went to, heard from now on (or, stopped, where Play starts).
    void Sought(uint32_t byte, uint32_t nowMs);
    // The text for now; empty before there is anything to play.
    std::string Text(const wave::WavePlayer& wave, uint32_t nowMs) const;
    // Writes the text to the display when it has changed.
    void Show(const wave::WavePlayer& wave, platform::WindowHandle mainWindow, uint32_t nowMs);
    // The byte of the played file heard now (where it stopped, when it does not play).
    uint64_t HeardByteNow(const wave::WavePlayer& wave, uint32_t nowMs) const {
        return state_ == wave::WaveState::Playing && !wave.Climbing() ? HeardByte(wave, nowMs) : stopped_;
    }

private:
    // Bytes into the played file heard now, while it plays.
    uint64_t HeardByte(const wave::WavePlayer& wave, uint32_t nowMs) const;
    wave::WaveState state_ = wave::WaveState::Idle;
    uint32_t since_ = 0;    // when the recording, playback or pass began
    uint32_t from_ = 0;     // bytes into the played file heard at `since_`
    uint32_t stopped_ = 0;  // bytes into the played file where playback last stopped
    std::string shown_;
};

// "00:12.3": tenths truncated, so a tenth shows once it has been heard.
std::string TenthsText(uint64_t tenths);

}  // namespace shell
