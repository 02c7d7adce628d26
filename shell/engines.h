// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two engine objects, owned here from start-up to shutdown and reached
// process-wide through the two pointers (dialogs, keyboard hook, commands),
// which are null outside that time.
#include "platform/window_system.h"

namespace wave { class WavePlayer; }
namespace cd { class CDPlayer; }

namespace shell {

extern wave::WavePlayer* wavePlayer;
extern cd::CDPlayer* cdPlayer;

// Each makes its engine and installs what it reports to the shell.
wave::WavePlayer& MakeWavePlayer(platform::WindowHandle mainWindow);
cd::CDPlayer& MakeCdPlayer(platform::WindowHandle mainWindow);
// Clears what the engines report, then destroys the CDPlayer (stopping the CD)
// and the WavePlayer, in that order; either may not have been made.
void DestroyEngines();

}  // namespace shell
