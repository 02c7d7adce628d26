// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/phase_walk.h"

#include <algorithm>

namespace conversion {

// The stage is kept by pointer, so it must outlive the walk and keep its step. Old marks need no
// clearing: each is written again before a period lets it be read.
void PhaseWalk::Begin(const PITCHSHIFT& stage, float start) {
    stage_ = &stage;
    start_ = phase_ = start;
    walked_ = 0;
    period_ = 0;
}

float PhaseWalk::After(uint64_t inputs) {
    if (period_ > 0) return Repeated(inputs);
    const uint64_t marked = kWatchFrom + static_cast<uint64_t>(kMarks - 1) * kStride;
    while (walked_ < inputs) {
        if (walked_ < kWatchFrom) {
            const uint64_t n = std::min(inputs, kWatchFrom) - walked_;
            phase_ = stage_->PhaseAfter(phase_, static_cast<uint32_t>(n));
            walked_ += n;
            if (walked_ == kWatchFrom) watched_ = marks_[0] = phase_;
            continue;
        }
        if (walked_ >= marked) {
            // A cycle longer than the marks hold: walked in full.
            const uint64_t n = std::min<uint64_t>(inputs - walked_, UINT32_MAX);
            phase_ = stage_->PhaseAfter(phase_, static_cast<uint32_t>(n));
            walked_ += n;
            continue;
        }
        // On to the next mark at most, watching for the phase to come back.
        const uint64_t offset = walked_ - kWatchFrom;
        // Steps end exactly on marks even when an earlier call stopped between two: an offset of
        // 1500 leaves 548.
        const uint64_t toMark = kStride - offset % kStride;
        const uint64_t n = std::min(inputs - walked_, toMark);
        uint32_t back = 0;
        phase_ = stage_->PhaseAfterWatching(phase_, static_cast<uint32_t>(n), watched_, back);
        if (back > 0) {
            // `back` counts from walked_ and `offset` from the watched phase, so their sum is the
            // whole cycle. walked_ stays behind phase_ here, but later calls use neither.
            period_ = offset + back;
            return Repeated(inputs);
        }
        walked_ += n;
        if (n == toMark) marks_[(offset + n) / kStride] = phase_;
    }
    return phase_;
}

float PhaseWalk::Repeated(uint64_t inputs) const {
    // Below kWatchFrom the subtraction that follows would wrap.
    if (inputs < kWatchFrom) return stage_->PhaseAfter(start_, static_cast<uint32_t>(inputs));
    // With a period of 3000, 11016 inputs leave 11000 % 3000 = 2000: marks_[1], then 976 inputs
    // walked.
    const uint64_t within = (inputs - kWatchFrom) % period_;
    return stage_->PhaseAfter(marks_[within / kStride], static_cast<uint32_t>(within % kStride));
}

}  // namespace conversion
