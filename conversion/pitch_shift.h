#pragma once
// The resampler that lowers the pitch again while stretching the passage: a
// 500-phase polyphase interpolator with a Kaiser-windowed sinc prototype.
#include <cstdint>

class PITCHSHIFT {
public:
    static constexpr int32_t kHistorySize = 100;

    int32_t phaseCount = 500;
    float passEdge = 85.0f;      // percent of the input's Nyquist frequency
    float attenuation = 60.0f;   // stopband, dB
    float semitones = 0.0f;
    int32_t tapsPerPhase = 0;
    float position = 0.0f;
    float step = 500.0f;
    float input = 0.0f;
    float** coefficients = nullptr;  // [phase][tap]: prototype coefficient tap * L + phase
    float history[kHistorySize] = {};  // the last T - 1 inputs, oldest first

    // Designs the filter; ends the process when memory runs out.
    PITCHSHIFT();
    ~PITCHSHIFT();
    PITCHSHIFT(const PITCHSHIFT&) = delete;
    PITCHSHIFT& operator=(const PITCHSHIFT&) = delete;

    // Changes the step and resets the phase; the history stays.
    void SetShift(float newSemitones);
    void SetInput(float sample) { input = sample; }
    // One output when one is due at the current phase; otherwise the pending
    // input moves into the history and produced is false.
    float NextOutput(bool& produced);
};

// The modified Bessel function of order zero, by its power series in float.
float KaiserBesselI0(float x);
