// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Virtual time for tests, shared by the headless window system, the simulated
// devices and the disc player on its virtual clock. Tests move it forward;
// timers fire, simulated devices complete buffers and the disc plays as it passes.
#include <cstdint>
#include <vector>

namespace platform {

class VirtualTime {
public:
    // Something that moves with time: a simulated device, the disc player.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Called after every step with the new time. Work due at or before
        // `nowMs` happens now; events are posted, not dispatched.
        virtual void AdvanceTo(uint64_t nowMs) = 0;
    };

    static VirtualTime& Instance();

    uint64_t Now() const { return now_; }
    // Listeners run in ascending `order`: the disc player (10) before the
    // waveform devices (20), so a recording hears what was played in the same step.
    void AddListener(Listener* listener, int order);
    void RemoveListener(Listener* listener);
    // Moves time by `ms` in steps of 1 ms, telling the listeners after each step.
    // Dispatches nothing.
    void Step(uint64_t ms);
    void Reset();  // back to 0; listeners stay

private:
    struct Entry {
        Listener* listener;
        int order;
    };
    uint64_t now_ = 0;
    std::vector<Entry> listeners_;
};

}  // namespace platform
