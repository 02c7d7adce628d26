// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every fault a test can inject into the file layer and the wave engine's
// memory, cleared: a test's faults must never reach the next one.
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "testing/faults.h"
#include "tests/support/wave_block_faults.h"

inline void ClearInjectedFaults() {
    platform::files::SetWriteHook(nullptr, nullptr);
    platform::files::SetReadHook(nullptr, nullptr);
    platform::files::ClearFreeBytesOverride();
    platform::files::SetTempFileFailure(false);
    wave::ClearWaveBlockFaults();
}

// Makes every read of a file whose name ends in `name` (a literal) fail, as
// an I/O error would: a mode that forbids reading does not stop root, who
// runs the tests in CI.
inline void FailReadsOf(const char* name) {
    platform::files::SetReadHook(
        [](platform::files::FileHandle f, uint32_t, void* context) -> int64_t {
            const std::string suffix = static_cast<const char*>(context);
            char link[4096];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(f)).c_str(), link, sizeof link);
            const std::string path = n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
            const bool hit = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
            return hit ? -1 : platform::files::kRunNormally;
        },
        const_cast<char*>(name));
}
