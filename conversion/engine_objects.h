#pragma once
// The conversion engine's four processing objects, one each for the process.
#include "conversion/cfourier.h"
#include "conversion/fftshifter.h"
#include "conversion/get_send.h"
#include "conversion/pitch_shift.h"

namespace conversion {

extern FFTSHIFTER fftShifter;
extern CFOURIER cFourier;
extern PITCHSHIFT pitchShift;
extern GETSEND getSend;

}  // namespace conversion
