// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Studio conversion engine: the recording stretched by Rubber Band's R3
// ("finer") engine in offline mode, at the recorded pitch. It reads and writes
// the same headerless PCM files as the Classic engine and keeps its outward
// rules: the progress window and Cancel, the free-disk margin, the length
// counted from the bytes that reached the file.
#include "conversion/conversion_job.h"

namespace conversion {

// 2^(-semitones/12): the length factor of a stretch table entry.
double StretchFactor(float semitones);

// Converts with the request's paths, recorded length, sample rate, sample
// size, free disk bytes and the factor of its semitones, its segments shared
// with up to `helpers` threads of its own.
ConversionResult RunStudioConversion(const ConversionRequest& request, ProgressWindow& progress, unsigned helpers);

}  // namespace conversion
