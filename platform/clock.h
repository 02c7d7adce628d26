// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clock a device keeps time by. The steady clock leaves a device to pace
// itself (a player thread on the sound card); a stepped clock moves its
// listeners forward itself, and the device does the work due at each step.
#include <cstdint>

namespace platform {

class Clock {
public:
    // Something that moves with a stepped clock.
    class Listener {
    public:
        virtual ~Listener() = default;
        // Called after every step with the new time. Work due at or before
        // `nowMs` happens now; events are posted, not dispatched.
        virtual void AdvanceTo(uint64_t nowMs) = 0;
    };

    virtual ~Clock() = default;
    virtual uint64_t NowMs() const = 0;
    // True when this clock steps `listener` from now on, in ascending `order`
    // among its listeners; false when it steps nobody and the listener keeps
    // its own pace.
    virtual bool Subscribe(Listener* listener, int order) = 0;
    virtual void Unsubscribe(Listener* listener) = 0;
};

// Monotonic time since the first call; steps nobody.
Clock& SteadyClock();

}  // namespace platform
