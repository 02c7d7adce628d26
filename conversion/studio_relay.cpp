// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_relay.h"

#include <algorithm>

namespace conversion {

// A helper's stretch, into its slot.
class SegmentRelay::SlotOutput final : public SegmentOutput {
public:
    SlotOutput(SegmentRelay& relay, Slot& slot) : relay(relay), slot(slot) {}

    bool Take(float* values, uint32_t count) override {
        std::unique_lock<std::mutex> lock(relay.mutex);
        while (count > 0) {
            // A full ring holds the helper back until Next drains it; without the stopping test,
            // End could join a thread that never wakes.
            relay.helpers.wait(lock, [&] { return relay.stopping || slot.size < slot.ring.size(); });
            if (relay.stopping) return false;
            const size_t tail = (slot.head + slot.size) % slot.ring.size();
            // One copy can't cross the ring's end, so a wrapping write takes two passes: in a ring
            // of 10 with head 4 and size 3, five values go as 3 at tail 7, then 2 at 0.
            const size_t n = std::min({size_t{count}, slot.ring.size() - slot.size, slot.ring.size() - tail});
            std::copy(values, values + n, slot.ring.begin() + static_cast<ptrdiff_t>(tail));
            slot.size += n;
            values += n;
            count -= static_cast<uint32_t>(n);
            relay.job.notify_one();
        }
        return true;
    }
    bool Going() override {
        std::lock_guard<std::mutex> lock(relay.mutex);
        return !relay.stopping;
    }

private:
    SegmentRelay& relay;
    Slot& slot;
};

void SegmentRelay::Begin(const SegmentPlan& runPlan, const std::vector<Segment>& runSegments, unsigned helpers) {
    End();
    plan = &runPlan;
    segments = &runSegments;
    claimed = 0;
    front = 0;
    stopping = false;
    // As many helpers as threads: the job's thread mostly waits for their
    // samples, and stretches only what none of them has taken.
    unsigned count = helpers > 0 ? helpers + 1 : 0;
    // No more than the segments, and none for one alone. Each with two
    // segments at least left a round of them to the last helpers when there
    // were fewer segments than twice the threads: a 6 s piece in 7 parts on
    // four processors took 0.19 s, with a helper for each 0.155 s.
    if (runSegments.size() < 2) count = 0;
    if (count > runSegments.size()) count = static_cast<unsigned>(runSegments.size());
    if (count == 0) return;
    // Room for every helper to work ahead while others wait on a full slot.
    slots = std::vector<Slot>(2 * size_t{count} + 1);
    // A slot holds a whole part, so that no helper waits for the job's
    // thread to reach its part before it can go on to the next.
    int64_t longest = kSlotSamples;
    for (const Segment& segment : runSegments) longest = std::max(longest, OutputOf(runPlan, segment));
    for (Slot& slot : slots) slot.ring.resize(static_cast<size_t>(longest));
    threads.reserve(count);
    try {
        while (threads.size() < count) {
            auto stretcher = std::make_unique<SegmentStretcher>(*plan);
            if (!stretcher->OpenSource()) break;
            stretchers.push_back(std::move(stretcher));
            SegmentStretcher& own = *stretchers.back();
            threads.emplace_back([this, &own] { Help(own); });
        }
    } catch (...) {
        // Fewer helpers, or none: the job's thread stretches what they leave.
    }
}

bool SegmentRelay::TakeItself(size_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    front = index;
    helpers.notify_all();  // a slot may have come free
    // Segments are claimed in ascending order, so a mismatch means a helper has this one: claimed
    // 3 refuses index 2 but grants 3.
    if (claimed != index) return false;
    ++claimed;
    return true;
}

SegmentRelay::Wait SegmentRelay::Next(size_t index, float* values, uint32_t room, uint32_t& count,
                                      std::chrono::milliseconds patience) {
    count = 0;
    Slot& slot = SlotOf(index);
    std::unique_lock<std::mutex> lock(mutex);
    if (!job.wait_for(lock, patience, [&] { return slot.size > 0 || slot.done; })) return Wait::Later;
    // The outcome counts only once the ring is empty, so samples made before a failure are still
    // delivered.
    if (slot.size == 0) return slot.failed ? Wait::Failed : Wait::Done;
    const size_t n = std::min({size_t{room}, slot.size, slot.ring.size() - slot.head});
    std::copy(slot.ring.begin() + static_cast<ptrdiff_t>(slot.head),
              slot.ring.begin() + static_cast<ptrdiff_t>(slot.head + n), values);
    slot.head = (slot.head + n) % slot.ring.size();
    slot.size -= n;
    count = static_cast<uint32_t>(n);
    // Helpers wait on this condition for ring space or for a segment to claim; waking just one
    // could pick the wrong thread.
    helpers.notify_all();
    return Wait::Samples;
}

void SegmentRelay::End() {
    if (threads.empty()) {
        stretchers.clear();
        return;
    }
    {
        // Set under the lock so that a helper about to sleep can't miss it, and released before
        // the joins because helpers need it to leave.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    helpers.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    stretchers.clear();
}

void SegmentRelay::Help(SegmentStretcher& stretcher) {
    // Nothing thrown here may leave the thread: a failed stretch is the job's
    // thread's to report.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        helpers.wait(lock, [&] { return stopping || claimed >= segments->size() || claimed < front + slots.size(); });
        if (stopping || claimed >= segments->size()) return;
        const size_t index = claimed++;
        Slot& slot = SlotOf(index);
        slot.segment = index;
        slot.head = slot.size = 0;
        slot.done = slot.failed = false;
        lock.unlock();
        bool failed = false;
        try {
            SlotOutput output(*this, slot);
            stretcher.Stretch((*segments)[index], output);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        slot.done = true;
        slot.failed = failed;
        job.notify_one();
    }
}

}  // namespace conversion
