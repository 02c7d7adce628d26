// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cd_line_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// Turns the CD line's stereo frames into mono samples of 8 or 16 bits at the opened rate and packs
// them into queued wave buffers. FillFromLine picks the destination and calls Read while recording
// goes on, or Flush when it ends. Both go through Produce, which draws samples from the resampler
// and has Feed push one more frame whenever it runs short. Open must come before Start, since
// Start keeps the sample size.
void CdLineInput::Open(uint32_t rate, uint16_t bits) {
    resampler_.Open(rate);
    bits_ = bits;
    align_ = bits == 16 ? 2 : 1;
    waiting_ = pending_ = false;
    held_ = heldAt_ = 0;
    lastClock_ = silenceOwed_ = 0;
    direct_ = nullptr;
    directLeft_ = 0;
}

void CdLineInput::Start() {
    direct_ = nullptr;
    directLeft_ = 0;
    resampler_.Reset();
    pending_ = false;
    held_ = heldAt_ = 0;
    lastClock_ = silenceOwed_ = 0;
    CdLine& line = CdLine::Instance();
    waiting_ = line.TakePlayStart(&from_);
    // A drop-in hears the line from now; a recording that started the disc
    // finds its first frame among what the line already holds.
    if (!waiting_) line.Clear();
}

// 16-bit samples go out low byte first; 8-bit ones are unsigned around 128. The clamp matters at
// the top: 32767 / 256 rounds to 128, and 128 + 128 = 256 would wrap to 0.
void CdLineInput::Put(uint8_t* out, float value) const {
    if (bits_ == 16) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(std::lrintf(value), -32768L, 32767L)));
        out[0] = static_cast<uint8_t>(s & 0xFF);
        out[1] = static_cast<uint8_t>(s >> 8);
    } else {
        *out = static_cast<uint8_t>(std::clamp(std::lrintf(value / 256.0f) + 128, 0L, 255L));
    }
}

void CdLineInput::StartDirect(const int16_t* interleavedStereo, size_t frames) {
    // Only the switch away from the line resets the resampler. Later blocks keep its history, so
    // they join without a break.
    if (!direct_) {
        resampler_.Reset();
        pending_ = waiting_ = false;
        held_ = heldAt_ = 0;
    }
    // The frames are not copied, so they must outlive their use by Feed.
    direct_ = interleavedStereo;
    directLeft_ = frames;
}

// Pushes the line's next frame of the recording; false when the line has none.
bool CdLineInput::Feed() {
    if (direct_) {
        if (directLeft_ == 0) return false;
        resampler_.Push((static_cast<float>(direct_[0]) + static_cast<float>(direct_[1])) * 0.5f);
        direct_ += 2;
        --directLeft_;
        pending_ = true;
        return true;
    }
    CdLine& line = CdLine::Instance();
    for (;;) {
        if (heldAt_ == held_) {
            held_ = line.Read(stereo_, kLineChunk, discFrames_);
            heldAt_ = 0;
            if (held_ == 0) return false;
        }
        const size_t i = heldAt_++;
        if (waiting_) {
            // With from_ at 1000 and the line holding frames from 990 on, ten are dropped and 1000
            // is the first pushed.
            if (discFrames_[i] != from_) continue;
            waiting_ = false;
        }
        resampler_.Push((static_cast<float>(stereo_[2 * i]) + static_cast<float>(stereo_[2 * i + 1])) * 0.5f);
        pending_ = true;
        return true;
    }
}

size_t CdLineInput::Produce(uint8_t* out, size_t maxSamples, bool ending) {
    size_t made = 0;
    float value = 0;
    while (made < maxSamples) {
        if (!resampler_.Next(false, &value)) {
            if (Feed()) continue;
            // Input has run out; only an ending run may draw the resampler's remaining samples.
            if (!ending || !resampler_.Next(true, &value)) {
                // Every sample of the frames so far is out: what comes after
                // a pause is a run of its own.
                if (ending && pending_) {
                    pending_ = false;
                    resampler_.Reset();
                }
                break;
            }
        }
        Put(out + made * align_, value);
        ++made;
    }
    return made;
}

size_t CdLineInput::Read(uint8_t* out, size_t maxSamples, uint64_t clockSamples) {
    const uint64_t elapsed = clockSamples > lastClock_ ? clockSamples - lastClock_ : 0;
    lastClock_ = std::max(lastClock_, clockSamples);
    size_t made = Produce(out, maxSamples, false);
    // Time that passes on these early returns is never owed as silence.
    if (made == maxSamples || waiting_) return made;
    CdLine& line = CdLine::Instance();
    if (line.Playing() || line.Available() > 0) return made;
    // The disc does not play: the last frames' samples, then silence for the time.
    made += Produce(out + made * align_, maxSamples - made, true);
    // Silence that does not fit is carried over: with 800 owed and room for 500, the next call at
    // the same clock pays the other 300.
    silenceOwed_ += elapsed;
    const size_t silent = static_cast<size_t>(std::min<uint64_t>(silenceOwed_, maxSamples - made));
    std::memset(out + made * align_, bits_ == 8 ? 0x80 : 0, silent * align_);
    silenceOwed_ -= silent;
    return made + silent;
}

size_t CdLineInput::Flush(uint8_t* out, size_t maxSamples) { return waiting_ ? 0 : Produce(out, maxSamples, true); }

void FillFromLine(CdLineInput& line, HeaderQueue& queue, uint32_t& frontFilled, uint16_t blockAlign,
                  WindowHandle target, uint8_t* scratch, size_t scratchBytes, uint64_t clockSamples, bool ending) {
    for (;;) {
        // With no buffer queued, samples go to scratch and are dropped, so the recording keeps
        // pace with time.
        WaveHeader* h = queue.Front();
        uint8_t* data = scratch;
        size_t room = scratchBytes / blockAlign;
        uint32_t capacity = 0;
        if (h) {
            // Whole blocks only: 1001 bytes at a blockAlign of 2 give 1000.
            capacity = h->bufferLength - h->bufferLength % blockAlign;
            data = h->data + frontFilled;
            room = (capacity - frontFilled) / blockAlign;
        }
        const size_t n = ending ? line.Flush(data, room) : line.Read(data, room, clockSamples);
        if (!h) {
            if (n == 0) return;
            continue;
        }
        frontFilled += static_cast<uint32_t>(n * blockAlign);
        // The source is dry for now; frontFilled keeps the place for the next call.
        if (frontFilled < capacity) return;
        queue.PopFront();
        h->bytesRecorded = capacity;
        frontFilled = 0;
        PostWaveEvent(target, EventType::WaveInData, h);
    }
}

}  // namespace platform
