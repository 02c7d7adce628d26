// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion engine's four processing objects, one each for the process.
#include "conversion/block_pipeline.h"
#include "conversion/cfourier.h"
#include "conversion/fftshifter.h"
#include "conversion/get_send.h"
#include "conversion/pitch_shift.h"

namespace conversion {

extern FFTSHIFTER fftShifter;
extern CFOURIER cFourier;
extern PITCHSHIFT pitchShift;
extern GETSEND getSend;
// Shares each run's work out over threads; built last, so it stops its
// helpers before the objects they read go away.
extern BlockPipeline blockPipeline;

}  // namespace conversion
