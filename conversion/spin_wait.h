// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A short busy wait for a change that usually comes within microseconds:
// cheaper than sleeping and being woken, which costs the waker a system call
// and the sleeper a trip through the scheduler.
#include <sched.h>

#include <chrono>

namespace conversion {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// True as soon as ready() holds; false once `limit` has passed without it.
// Now and then it lets a thread that is ready to run have the processor.
template <class Ready>
bool SpinUntil(Ready ready, std::chrono::microseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned i = 1;; ++i) {
        if (ready()) return true;
        CpuRelax();
        if (i % 64 == 0) {
            if (std::chrono::steady_clock::now() >= end) return ready();
            sched_yield();
        }
    }
}

}  // namespace conversion
