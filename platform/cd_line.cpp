// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cd_line.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace platform {

namespace {

// A few seconds: enough for a reader that wakes late, small enough that a
// reader starting afresh never hears old music.
constexpr size_t kCapacityFrames = 4 * kCdLineRate;

// One process-wide ring, in static storage so it is there before any thread
// starts and is never allocated again.
struct Ring {
    mutable std::mutex mutex;
    int16_t samples[kCapacityFrames * 2];
    uint32_t discFrames[kCapacityFrames];
    size_t readFrame = 0;  // index of the oldest frame
    size_t count = 0;      // frames held
    bool playing = false;
    bool expectStart = false;
    bool startNoted = false;
    uint32_t startFrame = 0;
};

uint32_t After(uint32_t discFrame, size_t n) {
    return discFrame == kNoDiscFrame ? kNoDiscFrame : discFrame + static_cast<uint32_t>(n);
}

Ring ring;

}  // namespace

// The whole ring is made resident on first use, so that the line's memory
// is taken once, at start-up, and not page by page as it fills.
CdLine::CdLine() {
    std::lock_guard lock(ring.mutex);
    std::fill(std::begin(ring.samples), std::end(ring.samples), int16_t{0});
    std::fill(std::begin(ring.discFrames), std::end(ring.discFrames), kNoDiscFrame);
}

CdLine& CdLine::Instance() {
    static CdLine line;
    return line;
}

void CdLine::Write(const int16_t* interleavedStereo, size_t frames, uint32_t firstDiscFrame) {
    if (!interleavedStereo || frames == 0) return;
    if (frames > kCapacityFrames) {
        // Only the newest frames fit.
        interleavedStereo += (frames - kCapacityFrames) * 2;
        firstDiscFrame = After(firstDiscFrame, frames - kCapacityFrames);
        frames = kCapacityFrames;
    }
    std::lock_guard lock(ring.mutex);
    const size_t overflow = ring.count + frames > kCapacityFrames ? ring.count + frames - kCapacityFrames : 0;
    ring.readFrame = (ring.readFrame + overflow) % kCapacityFrames;
    ring.count -= overflow;

    size_t writeFrame = (ring.readFrame + ring.count) % kCapacityFrames;
    size_t left = frames;
    while (left > 0) {
        const size_t run = std::min(left, kCapacityFrames - writeFrame);
        std::memcpy(&ring.samples[writeFrame * 2], interleavedStereo, run * 2 * sizeof(int16_t));
        for (size_t i = 0; i < run; ++i) ring.discFrames[writeFrame + i] = After(firstDiscFrame, i);
        firstDiscFrame = After(firstDiscFrame, run);
        interleavedStereo += run * 2;
        left -= run;
        writeFrame = (writeFrame + run) % kCapacityFrames;
    }
    ring.count += frames;
}

size_t CdLine::Read(int16_t* interleavedStereo, size_t frames, uint32_t* discFrames) {
    if (!interleavedStereo || frames == 0) return 0;
    std::lock_guard lock(ring.mutex);
    const size_t taken = std::min(frames, ring.count);
    size_t left = taken;
    while (left > 0) {
        const size_t run = std::min(left, kCapacityFrames - ring.readFrame);
        std::memcpy(interleavedStereo, &ring.samples[ring.readFrame * 2], run * 2 * sizeof(int16_t));
        if (discFrames) {
            std::memcpy(discFrames, &ring.discFrames[ring.readFrame], run * sizeof(uint32_t));
            discFrames += run;
        }
        interleavedStereo += run * 2;
        left -= run;
        ring.readFrame = (ring.readFrame + run) % kCapacityFrames;
    }
    ring.count -= taken;
    return taken;
}

size_t CdLine::Available() const {
    std::lock_guard lock(ring.mutex);
    return ring.count;
}

void CdLine::Clear() {
    std::lock_guard lock(ring.mutex);
    ring.readFrame = 0;
    ring.count = 0;
}

void CdLine::SetPlaying(bool playing) {
    std::lock_guard lock(ring.mutex);
    ring.playing = playing;
}

bool CdLine::Playing() const {
    std::lock_guard lock(ring.mutex);
    return ring.playing;
}

void CdLine::ExpectPlayStart() {
    std::lock_guard lock(ring.mutex);
    ring.expectStart = true;
    ring.startNoted = false;
}

void CdLine::PlayStarts(uint64_t discFrame) {
    std::lock_guard lock(ring.mutex);
    if (!ring.expectStart) return;
    ring.expectStart = false;
    ring.startNoted = true;
    ring.startFrame = discFrame < kNoDiscFrame ? static_cast<uint32_t>(discFrame) : kNoDiscFrame - 1;
    // Frames from before this play are not part of what is to be recorded.
    ring.readFrame = 0;
    ring.count = 0;
}

bool CdLine::TakePlayStart(uint32_t* discFrame) {
    std::lock_guard lock(ring.mutex);
    ring.expectStart = false;
    if (!ring.startNoted) return false;
    ring.startNoted = false;
    *discFrame = ring.startFrame;
    return true;
}

void CdLine::ForgetPlayStart() {
    std::lock_guard lock(ring.mutex);
    ring.expectStart = ring.startNoted = false;
}

}  // namespace platform
