// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD pane's waveform strip kept in step with the transport: the current
// track's peaks (from the cache, else read beside the player), the cycle as
// its band and the position as its playhead; and the strip's mouse edits
// turned into cycle times (through the cycle fields, in tenths) and moves.
#include <cstdint>
#include <memory>
#include <string>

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
        bool operator==(const Key&) const = default;
    };
    platform::WaveformMarks MarksOf(const cd::CDPlayer& cd, uint32_t position) const;
    void Show(platform::WindowHandle w, const platform::WaveformMarks& marks);

    Key key_;
    std::shared_ptr<platform::WavePeaks> peaks_;
    bool stored_ = true;  // complete peaks went to the cache (or never will)
    platform::WaveformMarks shown_;
    waveform::PeakBuilder builder_;
};

}  // namespace shell
