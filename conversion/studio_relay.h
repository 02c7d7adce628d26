// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shares the segments of a Studio run over the helper threads. Helpers take
// segments in order, each into a slot that holds the longest segment's
// output, so that none waits for the job's thread to reach its segment; the
// job's thread takes the slots' samples in segment order and writes them. A
// segment nobody has taken when its turn comes the job's thread stretches
// itself, straight to the file.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/studio_segment.h"

namespace conversion {

class SegmentRelay {
public:
    SegmentRelay() = default;
    ~SegmentRelay() { End(); }
    SegmentRelay(const SegmentRelay&) = delete;
    SegmentRelay& operator=(const SegmentRelay&) = delete;

    // Starts the helpers on the segments (kept by the caller until End). Throws on lack of memory.
    // The helpers live for the run only, and their stretchers are made and
    // freed by the job's thread: what the helpers' threads hold of the heap
    // goes back when they end.
    // One thread more than `helpers` (the job's thread mostly waits), no more
    // than the segments, none for one alone.
    void Begin(const SegmentPlan& plan, const std::vector<Segment>& segments, unsigned helpers);
    // Whether the job's thread must stretch segment `index` itself (nobody
    // has taken it); the segments before it are done with.
    bool TakeItself(size_t index);

    enum class Wait { Samples, Later, Done, Failed };
    // Up to `room` samples of segment `index` (a helper's) into `values`:
    // Samples with their count, Later when none came within `patience`, Done
    // when all were given, Failed when the helper's stretch failed.
    Wait Next(size_t index, float* values, uint32_t room, uint32_t& count, std::chrono::milliseconds patience);
    // Stops the helpers (mid-segment too) and waits for them.
    void End();

private:
    static constexpr uint32_t kSlotSamples = 1 << 16;  // at least

    struct Slot {
        size_t segment = 0;
        std::vector<float> ring;
        size_t head = 0, size = 0;
        bool done = false, failed = false;
    };
    class SlotOutput;

    void Help(SegmentStretcher& stretcher);
    Slot& SlotOf(size_t segment) { return slots[segment % slots.size()]; }

    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<SegmentStretcher>> stretchers;  // one a helper, made by the job's thread
    const SegmentPlan* plan = nullptr;
    const std::vector<Segment>* segments = nullptr;
    std::vector<Slot> slots;

    std::mutex mutex;
    std::condition_variable helpers;  // a slot freed, samples taken, or the end
    std::condition_variable job;      // samples given, a segment done
    size_t claimed = 0;               // segments someone has taken
    size_t front = 0;                 // the segment the job's thread is on
    bool stopping = false;
};

}  // namespace conversion
