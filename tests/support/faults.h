#pragma once
// Every fault a test can inject into the file layer and the wave engine's
// memory, cleared: a test's faults must never reach the next one.
#include "platform/files.h"
#include "wave/memory_blocks.h"

inline void ClearInjectedFaults() {
    platform::files::SetWriteHook(nullptr, nullptr);
    platform::files::SetReadHook(nullptr, nullptr);
    platform::files::ClearFreeBytesOverride();
    platform::files::SetTempFileFailure(false);
    ClearWaveBlockFaults();
}
