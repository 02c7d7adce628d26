// SPDX-License-Identifier: GPL-3.0-or-later
// A disc file that knows the wave engine: the check must refuse it.
#include "wave/wave_player.h"
