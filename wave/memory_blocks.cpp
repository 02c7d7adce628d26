// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/memory_blocks.h"

#include <cstdlib>

namespace wave {

namespace {
// Hands out heap blocks and lets a planned fault make one obtain or lock fail. The fault flags are
// shared by the whole program and indexed by WaveBlock, so this count must match its enumerators.
constexpr int kBlockKinds = 6;
bool failObtain[kBlockKinds] = {};
bool failLock[kBlockKinds] = {};

// Answers whether a planned fault is due, consuming it.
bool Take(bool (&faults)[kBlockKinds], WaveBlock block) {
    bool& due = faults[static_cast<int>(block)];
    const bool fail = due;
    due = false;
    return fail;
}
}  // namespace

void* ObtainWaveBlock(WaveBlock block, size_t bytes, bool zeroFilled) {
    // The fault is taken before anything is allocated, so a failed obtain leaves nothing to
    // release.
    if (Take(failObtain, block)) return nullptr;
    return zeroFilled ? std::calloc(1, bytes) : std::malloc(bytes);
}

void* LockWaveBlock(WaveBlock block, void* handle) {
    // A failed lock does not free the block; the caller still owns the handle.
    if (Take(failLock, block)) return nullptr;
    return handle;
}

void ReleaseWaveBlock(void* handle) { std::free(handle); }

void FailNextWaveBlockObtain(WaveBlock block) { failObtain[static_cast<int>(block)] = true; }
void FailNextWaveBlockLock(WaveBlock block) { failLock[static_cast<int>(block)] = true; }

void ClearWaveBlockFaults() {
    for (int i = 0; i < kBlockKinds; ++i) failObtain[i] = failLock[i] = false;
}

}  // namespace wave
