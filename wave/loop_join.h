// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join of a cycled section: its last few milliseconds fade into the
// samples just before its start, which the next pass continues from, so the
// loop plays without a click. The file itself stays as recorded.
#include <cstdint>

#include "platform/files.h"
#include "platform/wave_format.h"

namespace wave {

// `data` holds the `bytes` bytes read from offset `at` of `file` (headerless
// mono PCM of `format`) in a pass from `start` to `end`. The file is left
// where it stood after them.
void FadeIntoSectionStart(platform::files::FileHandle file, const platform::WaveFormat& format, uint32_t start,
                          uint32_t end, uint32_t at, uint8_t* data, uint32_t bytes);

}  // namespace wave
