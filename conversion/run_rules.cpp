// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/run_rules.h"

#include <cstdio>

namespace conversion {

bool ProgressText::Show(uint64_t done, uint64_t total) {
    // The division rounds down, so 1 of 3 gives 100 - 33 = 67, and 0 appears only once `done`
    // reaches `total`.
    const int32_t now = 100 - static_cast<int32_t>(100 * done / total);
    std::snprintf(text, sizeof text, "%ld %% left!", static_cast<long>(now));
    const bool changed = now != left;
    left = now;
    return changed;
}

ConversionEnd StopAfterStep(const ProgressWindow& progress, uint64_t stored, uint32_t freeDiskBytes) {
    if (progress.Cancelled()) return ConversionEnd::Cancelled;
    // Adding the margin to the 64-bit `stored`, not subtracting it from the unsigned
    // `freeDiskBytes`, avoids wrapping below zero when less than the margin is free.
    if (stored + kFreeSpaceMargin > freeDiskBytes) return ConversionEnd::OutOfSpace;
    return ConversionEnd::Finished;
}

void SettleStoredLength(int64_t held, uint16_t bytesPerSample, ConversionResult& result) {
    if (held < 0 || held >= result.writtenBytes) return;
    // Dividing first drops a partial sample: 1001 bytes held at 2 per sample count as 1000.
    result.writtenBytes = static_cast<uint32_t>(held / bytesPerSample * bytesPerSample);
    result.end = ConversionEnd::WriteFailed;
}

}  // namespace conversion
