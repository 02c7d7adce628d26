// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both engines do alike around the samples: the progress text, when a
// run stops short of the disk's end, and the length that counts once the
// converted file is closed.
#include <cstdint>

#include "conversion/conversion_job.h"
#include "conversion/progress_window.h"

namespace conversion {

// A run stops once what it stored comes within this many bytes of the free space.
inline constexpr uint32_t kFreeSpaceMargin = 1000000;

// The window's "%ld %% left!" line for `done` of `total` steps (total > 0).
// Classic counts blocks and updates the text when the share changes; Studio
// counts samples and shows it after every chunk, so Cancel is seen within one.
struct ProgressText {
    char text[32] = {};
    int32_t left = -1;
    // Sets the text; true when the share left changed.
    bool Show(uint64_t done, uint64_t total);
};

// After each step of a run: Cancelled when the user asked, OutOfSpace when
// `stored` bytes leave too little of `freeDiskBytes`, else Finished (go on).
ConversionEnd StopAfterStep(const ProgressWindow& progress, uint64_t stored, uint32_t freeDiskBytes);

// Once the converted file is closed: bytes still buffered when the disk
// refused them never reached it, so the length is what it holds (`held`,
// negative when that is unknown) in whole samples, and the run failed.
void SettleStoredLength(int64_t held, uint16_t bytesPerSample, ConversionResult& result);

}  // namespace conversion
