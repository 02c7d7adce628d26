// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/memory_blocks.h"

#include <cstdlib>

#include "platform/faults.h"

namespace wave {

namespace {
// Hands out heap blocks for audio, first asking the installed fault hook, if there is one, whether
// to refuse the request.
bool Refused(WaveBlock block, bool lock) {
    platform::Faults* faults = platform::InstalledFaults();
    return faults && faults->FailBlock(static_cast<int>(block), lock);
}
}  // namespace

void* ObtainWaveBlock(WaveBlock block, size_t bytes, bool zeroFilled) {
    if (Refused(block, false)) return nullptr;
    return zeroFilled ? std::calloc(1, bytes) : std::malloc(bytes);
}

void* LockWaveBlock(WaveBlock block, void* handle) {
    // A refused lock does not free the block; the caller still holds the handle and has to release
    // it.
    if (Refused(block, true)) return nullptr;
    return handle;
}

void ReleaseWaveBlock(void* handle) { std::free(handle); }

}  // namespace wave
