// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The wave engine's memory blocks, failed by name.
#include "testing/faults.h"
#include "wave/memory_blocks.h"

namespace wave {

// The next obtain (or lock) of `block` fails, once.
inline void FailNextWaveBlockObtain(WaveBlock block) { platform::FailNextBlockObtain(static_cast<int>(block)); }
inline void FailNextWaveBlockLock(WaveBlock block) { platform::FailNextBlockLock(static_cast<int>(block)); }
inline void ClearWaveBlockFaults() { platform::ClearBlockFaults(); }

}  // namespace wave
