// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {

class Steady final : public Clock {
public:
    uint64_t NowMs() const override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    // False leaves each device to pace itself; no listener is kept, so there is none to remove.
    bool Subscribe(Listener*, int) override { return false; }
    void Unsubscribe(Listener*) override {}

private:
    // Taken when SteadyClock first builds its static, so NowMs counts from the first call.
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

Clock& SteadyClock() {
    static Steady clock;
    return clock;
}

}  // namespace platform
