// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an engine obtains its large buffers. The default is the system's
// calloc; a test hands in one that runs out, to see the failure reported.
#include <cstddef>
#include <cstdlib>

namespace conversion {

struct EngineMemory {
    // calloc's contract: zeroed memory that std::free releases, or null.
    using Zeroed = void* (*)(size_t count, size_t size);
    static void* SystemZeroed(size_t count, size_t size) { return std::calloc(count, size); }
    Zeroed zeroed = &SystemZeroed;
};

}  // namespace conversion
