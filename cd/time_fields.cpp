#include "cd/time_fields.h"

// Placeholder until the time fields land.
void ResetWaveSection(WavePlayer&, platform::WindowHandle) {}
