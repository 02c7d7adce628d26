// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wave_header_queue.h"

#include "platform/wave_device.h"

namespace platform {

// Checks the format a device is asked for and tracks the buffers lent to it. A header goes through
// Prepare, Enqueue, PopFront and at last Unprepare, and its flags change along with the two fixed
// arrays. The queue is a ring, so buffers leave in the order they came, and PostWaveEvent reports
// them to the window.
bool IsSupportedWaveFormat(const WaveFormat* format) {
    if (!format) return false;
    if (format->formatTag != kWaveFormatPcm || format->channels != 1) return false;
    if (format->bitsPerSample != 8 && format->bitsPerSample != 16) return false;
    if (format->samplesPerSec < 1000 || format->samplesPerSec > 192000) return false;
    // For 16 bits this is 2, so 44100 samples per second must come with 88200 bytes per second.
    const uint32_t blockAlign = format->bitsPerSample / 8u;
    return format->blockAlign == blockAlign && format->avgBytesPerSec == format->samplesPerSec * blockAlign;
}

void PostWaveEvent(WindowHandle target, EventType type, WaveHeader* header) {
    Event e;
    e.type = type;
    e.header = header;
    Ui().PostEvent(target, e);
}

void HeaderQueue::Clear() { *this = HeaderQueue{}; }

bool HeaderQueue::IsPrepared(const WaveHeader* header) const {
    for (size_t i = 0; i < preparedCount_; ++i) {
        if (prepared_[i] == header) return true;
    }
    return false;
}

int HeaderQueue::Prepare(WaveHeader* header) {
    if (!header || (!header->data && header->bufferLength > 0)) return kWaveErrorGeneric;
    // Preparing a header twice succeeds and takes one slot.
    if (!IsPrepared(header)) {
        if (preparedCount_ == kMaxPrepared) return kWaveErrorGeneric;
        prepared_[preparedCount_++] = header;
    }
    header->flags |= kHeaderPrepared;
    return kWaveOk;
}

int HeaderQueue::Unprepare(WaveHeader* header) {
    if (!header) return kWaveErrorGeneric;
    // The flag only hints: a header marked as queued but not found in this queue can still be
    // unprepared.
    if (header->flags & kHeaderInQueue) {
        for (size_t i = 0; i < count_; ++i) {
            if (At(i) == header) return kWaveErrorStillPlaying;
        }
    }
    for (size_t i = 0; i < preparedCount_; ++i) {
        if (prepared_[i] == header) {
            // The last entry fills the gap, as the order of prepared headers has no meaning.
            prepared_[i] = prepared_[--preparedCount_];
            break;
        }
    }
    header->flags &= ~kHeaderPrepared;
    return kWaveOk;
}

int HeaderQueue::Enqueue(WaveHeader* header) {
    if (!header) return kWaveErrorGeneric;
    // The flag may come from another device's queue, so this queue's own list must agree.
    if (!(header->flags & kHeaderPrepared) || !IsPrepared(header)) return kWaveErrorUnprepared;
    for (size_t i = 0; i < count_; ++i) {
        if (At(i) == header) return kWaveErrorStillPlaying;
    }
    if (count_ == kMaxQueued) return kWaveErrorGeneric;
    // With head_ 14 and count_ 3 the new slot is 17 % 16 = 1.
    queue_[(head_ + count_) % kMaxQueued] = header;
    ++count_;
    header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
    return kWaveOk;
}

WaveHeader* HeaderQueue::PopFront() {
    if (count_ == 0) return nullptr;
    WaveHeader* header = queue_[head_];
    head_ = (head_ + 1) % kMaxQueued;
    --count_;
    header->flags = (header->flags & ~kHeaderInQueue) | kHeaderDone;
    return header;
}

void ReturnInputBuffers(HeaderQueue& queue, uint32_t frontFilled, WindowHandle target) {
    bool first = true;
    while (WaveHeader* h = queue.PopFront()) {
        // Set before posting, because the event carries only the pointer to the header.
        h->bytesRecorded = first ? frontFilled : 0;
        first = false;
        PostWaveEvent(target, EventType::WaveInData, h);
    }
}

}  // namespace platform
