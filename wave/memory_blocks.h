// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave engine's audio memory: a handful of blocks obtained once at start-up
// and kept until shutdown. A block's handle is its address, so "locking" only
// hands the address back; the two steps stay apart because start-up reports
// them differently. Tests make either fail through platform/faults.h.
#include <cstddef>

namespace wave {

enum class WaveBlock { Format, Header0, Header1, Buffer0, Buffer1, Extra };

// nullptr when the block cannot be obtained.
void* ObtainWaveBlock(WaveBlock block, size_t bytes, bool zeroFilled);
// nullptr when the block cannot be locked.
void* LockWaveBlock(WaveBlock block, void* handle);
void ReleaseWaveBlock(void* handle);

}  // namespace wave
