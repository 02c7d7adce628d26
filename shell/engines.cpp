#include "shell/engines.h"

WavePlayer* wavePlayer = nullptr;
CDPlayer* cdPlayer = nullptr;
