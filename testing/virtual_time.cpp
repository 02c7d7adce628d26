// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/virtual_time.h"

#include <algorithm>

namespace platform {

// Keeps one shared millisecond count and passes every single step of it to the registered
// listeners, lowest order first. The time is raised before anyone is told.
VirtualTime& VirtualTime::Instance() {
    static VirtualTime time;
    return time;
}

void VirtualTime::AddListener(Listener* listener, int order) {
    RemoveListener(listener);
    // Stops at the first larger order, so equal orders run as added: a new 10 goes after an old 10
    // and before 20.
    auto at = std::find_if(listeners_.begin(), listeners_.end(),
                           [order](const Entry& e) { return e.order > order; });
    listeners_.insert(at, Entry{listener, order});
}

void VirtualTime::RemoveListener(Listener* listener) {
    std::erase_if(listeners_, [listener](const Entry& e) { return e.listener == listener; });
}

void VirtualTime::Step(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
        ++now_;
        // A listener may remove itself while being told; walk a copy.
        const std::vector<Entry> current = listeners_;
        for (const Entry& e : current) {
            // An earlier listener may have removed this one during the same step; its pointer is
            // used only while still registered.
            if (std::find_if(listeners_.begin(), listeners_.end(),
                             [&e](const Entry& x) { return x.listener == e.listener; }) != listeners_.end()) {
                e.listener->AdvanceTo(now_);
            }
        }
    }
}

void VirtualTime::Reset() { now_ = 0; }

}  // namespace platform
