#include "shell/wave_controls.h"

// Placeholder until the command table lands.
void UpdateWaveControls(platform::WindowHandle) {}
bool StopRecordingAtCycleEnd(platform::WindowHandle) { return false; }
