// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Brings the CD line's 44100 Hz mono mix to a recording's rate. Output sample k
// stands for line frame k * 44100 / rate of the run, so the first sample is the
// run's first frame and nothing is delayed; at 44100 Hz the samples are the
// frames themselves. The output depends on the frames alone, never on how they
// were handed in, so a passage gives the same samples however it is read.
#include <cstddef>
#include <cstdint>

namespace platform {

class LineResampler {
public:
    void Open(uint32_t rate);
    // A new run: no frames before it (they count as silence).
    void Reset();
    // Frames are pushed one at a time, and the samples they complete taken at
    // once, so no more than a window of frames is ever held.
    void Push(float mono);
    // The next sample, once every frame it rests on has come; `ending` treats
    // frames not yet pushed as silence, for the samples of a run's last frames.
    bool Next(bool ending, float* out);
    uint64_t Pushed() const { return pushed_; }

private:
    static constexpr size_t kHistory = 2048;
    static constexpr size_t kTableCap = 16384;

    float Weight(uint32_t phase, int64_t tap) const;

    uint32_t rate_ = 44100;
    uint32_t up_ = 1, down_ = 1;  // sample k is at frame k * down_ / up_
    int64_t half_ = 0;            // taps either side of the centre
    double cutoff_ = 0.5;         // in cycles per line frame
    bool tabled_ = false;
    uint64_t pushed_ = 0;
    uint64_t made_ = 0;
    float history_[kHistory] = {};
    float table_[kTableCap] = {};
};

}  // namespace platform
