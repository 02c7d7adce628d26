#pragma once
// The typed mm:ss fields of both panes.
#include "platform/window_system.h"

class WavePlayer;

// After a finished recording or a change of wave type: enables the wave section
// fields (once a recording exists) and sets the section to the whole played file.
void ResetWaveSection(WavePlayer& player, platform::WindowHandle mainWindow);
