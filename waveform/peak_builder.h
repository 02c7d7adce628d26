// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A track's peaks computed beside the player: a thread reads the track from
// its first frame on, as fast as the source reads, and fills the peaks piece
// by piece so the strip can draw them as they come.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/wave_peaks.h"

namespace waveform {

// Fills `frames` interleaved stereo frames from `frame` on; false when the
// source cannot be read (the peaks then stop there).
using FrameReader = std::function<bool(uint64_t frame, int16_t* stereo, size_t frames)>;

class PeakBuilder {
public:
    PeakBuilder() = default;
    ~PeakBuilder() { Cancel(); }
    PeakBuilder(const PeakBuilder&) = delete;
    PeakBuilder& operator=(const PeakBuilder&) = delete;

    // Starts on frames [first, first + frames) of what `read` reads, after
    // cancelling any build under way; the peaks it fills.
    std::shared_ptr<platform::WavePeaks> Start(uint64_t first, uint64_t frames, FrameReader read);
    // Stops a build and waits for its thread.
    void Cancel();
    // Waits until the build has ended (done, failed or cancelled).
    void Wait();
    // The build under way read its whole track.
    bool Succeeded() const { return succeeded_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> succeeded_{false};
};

}  // namespace waveform
