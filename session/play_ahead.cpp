// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/play_ahead.h"

namespace session {

namespace {
constexpr double kSlowerBy = 1.25;
constexpr double kSpareSeconds = 1.0 / 3.0;
}  // namespace

bool StaysAhead(uint64_t written, uint64_t total, double elapsedSeconds, double playBytesPerSecond,
                uint64_t firstBytes) {
    if (playBytesPerSecond <= 0) return false;
    if (written >= total) return true;
    if (written < firstBytes) return false;
    const double rest = static_cast<double>(total - written);
    const double playSeconds = static_cast<double>(total) / playBytesPerSecond;
    // No time seen yet (a writer faster than the clock's step): ahead.
    if (elapsedSeconds <= 0) return true;
    const double writeRate = static_cast<double>(written) / elapsedSeconds;
    return rest / writeRate * kSlowerBy + kSpareSeconds <= playSeconds;
}

}  // namespace session
