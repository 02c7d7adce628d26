// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The faults tests inject, behind the platform's seam (platform/faults.h): the
// first of them installs it, so a run that injects nothing takes the program's
// own paths.
#include <cstdint>

#include "platform/files.h"

namespace platform::files {

// A hook sees every Write and Read before it happens and returns the result
// to force (-1 for an error, or a short count), or a negative value below -1
// to let the call run as usual.
constexpr int64_t kRunNormally = -2;
using IoHook = int64_t (*)(FileHandle f, uint32_t bytes, void* context);
void SetWriteHook(IoHook hook, void* context);
void SetReadHook(IoHook hook, void* context);
// Makes FreeBytes answer `bytes` (until cleared with ClearFreeBytesOverride).
void SetFreeBytesOverride(uint32_t bytes);
void ClearFreeBytesOverride();
// Makes CreateTempFile fail while set.
void SetTempFileFailure(bool fail);

}  // namespace platform::files

namespace platform {

// The next obtaining (or locking) of the memory block numbered `block` fails, once.
void FailNextBlockObtain(int block);
void FailNextBlockLock(int block);
void ClearBlockFaults();

}  // namespace platform
