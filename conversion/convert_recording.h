#pragma once
#include <cstdint>

class WavePlayer;

// Converts files[0] into files[1]: 1 when the loop ran (also when cancelled or
// stopped for lack of space), 0 when a file cannot be opened.
int32_t ConvertRecording(WavePlayer& player);

// How the last run of ConvertRecording ended, for callers that must tell a
// whole conversion from a partial one (the shell does not need it).
enum class ConversionEnd { NotRun, Finished, Cancelled, OutOfSpace, WriteFailed };
ConversionEnd LastConversionEnd();
