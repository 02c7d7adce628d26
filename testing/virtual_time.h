// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Virtual time for tests, shared by the headless window system, the simulated
// devices and the disc player, which takes it as its clock. Tests move it
// forward; timers fire, simulated devices complete buffers and the disc plays
// as it passes.
#include <cstdint>
#include <vector>

#include "platform/clock.h"

namespace platform {

class VirtualTime final : public Clock {
public:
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

    uint64_t NowMs() const override { return now_; }
    bool Subscribe(Listener* listener, int order) override {
        AddListener(listener, order);
        return true;
    }
    void Unsubscribe(Listener* listener) override { RemoveListener(listener); }

private:
    struct Entry {
        Listener* listener;
        int order;
    };
    uint64_t now_ = 0;
    std::vector<Entry> listeners_;
};

}  // namespace platform
