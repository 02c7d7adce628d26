// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live speed and pitch for the disc: the source's 44100 Hz stereo frames go
// through Rubber Band's real-time stretcher (R3) on their way to the output.
// At 100 % and 0 cents nothing here is used and the frames go out untouched.
// Not thread-safe: the disc player calls it under its own lock.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cd_audio.h"

namespace RubberBand {
class RubberBandStretcher;
}

namespace platform::disc {

class LiveStretch {
public:
    // Reads up to `frames` source frames into the buffer; fewer only where
    // the source ends.
    using Feed = std::function<size_t(int16_t* stereo, size_t frames)>;

    LiveStretch();
    ~LiveStretch();
    LiveStretch(const LiveStretch&) = delete;
    LiveStretch& operator=(const LiveStretch&) = delete;

    // Out of range values are brought into range. Takes effect at the next
    // Render, with no flush, so a change while playing glides on.
    void Set(int speedPercent, int cents);
    int SpeedPercent() const { return speed_; }
    int Cents() const { return cents_; }
    // False at 100 % and 0 cents.
    bool Active() const { return speed_ != 100 || cents_ != 0; }

    // Forgets what is in flight; the next Render starts a fresh stream.
    void Flush();
    // Up to `frames` output frames; fewer only once the source has ended and
    // all it gave is out.
    size_t Render(int16_t* out, size_t frames, const Feed& feed);

    // Source frames given since the flush that have not yet come out, with
    // `queued` output frames still to be heard counted as not out.
    double Backlog(uint64_t queuedOutput) const;

private:
    void Prime();

    std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
    int speed_ = 100;
    int cents_ = 0;
    bool primed_ = false;
    bool ended_ = false;
    size_t trim_ = 0;      // output frames of the start pad still to drop
    uint64_t fed_ = 0;     // source frames given since the flush
    double out_ = 0.0;     // source frames the output since the flush stands for
    std::vector<float> in_[2];
    std::vector<float> res_[2];
    std::vector<int16_t> feedBuf_;
};

}  // namespace platform::disc
