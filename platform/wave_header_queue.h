// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every waveform device keeps the same way: the formats it takes, which
// headers are prepared for it, the buffers queued on it in order, and the
// header flags that say so. Fixed capacity: nothing is allocated per buffer.
#include <cstddef>
#include <cstdint>

#include "platform/wave_format.h"
#include "platform/window_system.h"

namespace platform {

// PCM, one channel, 8-bit unsigned or 16-bit signed, with consistent block
// alignment and byte rate.
bool IsSupportedWaveFormat(const WaveFormat* format);

// A completion (or the close) for the device's target window.
void PostWaveEvent(WindowHandle target, EventType type, WaveHeader* header);

class HeaderQueue {
public:
    static constexpr size_t kMaxPrepared = 16;
    static constexpr size_t kMaxQueued = 16;

    void Clear();

    int Prepare(WaveHeader* header);
    // Refused while the buffer is queued.
    int Unprepare(WaveHeader* header);
    // The header must be prepared for this device and not already queued.
    int Enqueue(WaveHeader* header);

    bool Empty() const { return count_ == 0; }
    size_t Size() const { return count_; }
    WaveHeader* Front() const { return count_ ? queue_[head_] : nullptr; }
    WaveHeader* At(size_t i) const { return i < count_ ? queue_[(head_ + i) % kMaxQueued] : nullptr; }
    // Takes the oldest buffer off the queue and marks it done.
    WaveHeader* PopFront();

    size_t PreparedCount() const { return preparedCount_; }

private:
    bool IsPrepared(const WaveHeader* header) const;

    WaveHeader* prepared_[kMaxPrepared] = {};
    size_t preparedCount_ = 0;
    WaveHeader* queue_[kMaxQueued] = {};
    size_t head_ = 0;
    size_t count_ = 0;
};

// An input reset: every queued buffer goes back to the target in order, the
// front one with the `frontFilled` bytes it had recorded, the others empty.
void ReturnInputBuffers(HeaderQueue& queue, uint32_t frontFilled, WindowHandle target);

}  // namespace platform
