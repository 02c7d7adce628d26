// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/engine_objects.h"

namespace conversion {

// Defined together so they are built in this order before main (the pitch
// stage designs its filter then) and destroyed in reverse after it.
FFTSHIFTER fftShifter;
CFOURIER cFourier;
PITCHSHIFT pitchShift;
GETSEND getSend;
BlockPipeline blockPipeline;

}  // namespace conversion
