#pragma once
// The resampler that lowers the pitch again while stretching the passage: a
// 500-phase polyphase interpolator with a Kaiser-windowed sinc prototype.
#include <cstdint>

namespace conversion {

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

    // The same as SetInput for each of `count` inputs, each followed by
    // NextOutput until it produces nothing, but computed a chunk at a time.
    // The outputs, the same values in the same order, go to
    // sink(const float* values, uint32_t n).
    template <class Sink>
    void Feed(const float* in, uint32_t count, Sink&& sink) {
        if (!(step >= kSmallestBatchedStep)) {
            FeedOneByOne(in, count, sink);
            return;
        }
        while (count > 0) {
            uint32_t produced = 0;
            const uint32_t used = ScheduleChunk(in, count, produced);
            ComputeOutputs(used, produced);
            if (produced > 0) sink(outputs, produced);
            in += used;
            count -= used;
        }
    }

private:
    static constexpr uint32_t kChunkInputs = 2048;
    static constexpr uint32_t kScheduleSize = 8192;
    // Below this step one input could yield more outputs than a chunk holds.
    static constexpr float kSmallestBatchedStep = 2.0f;

    template <class Sink>
    void FeedOneByOne(const float* in, uint32_t count, Sink& sink) {
        for (uint32_t i = 0; i < count; ++i) {
            SetInput(in[i]);
            for (;;) {
                bool produced = false;
                const float y = NextOutput(produced);
                if (!produced) break;
                sink(&y, 1);
            }
        }
    }
    // Takes inputs from `in`, plans their outputs (start in `line` and phase)
    // and moves them into the history. Returns the inputs taken. When the
    // phase comes back to where it started after one input, every input gets
    // the same phases: then only the first input's are planned (uniformPhases).
    uint32_t ScheduleChunk(const float* in, uint32_t count, uint32_t& produced);
    void ComputeOutputs(uint32_t inputs, uint32_t produced);

    float* reversed = nullptr;  // [phase * T + m] = coefficients[phase][T - 1 - m]
    float line[kHistorySize + kChunkInputs] = {};  // the history, then the chunk's inputs
    int32_t scheduleStart[kScheduleSize] = {};
    int32_t schedulePhase[kScheduleSize] = {};
    uint32_t uniformPhases = 0;  // outputs per input when the phases repeat, else 0
    float outputs[kScheduleSize] = {};
};

// The modified Bessel function of order zero, by its power series in float.
float KaiserBesselI0(float x);

}  // namespace conversion
