// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The resampler that lowers the pitch again while stretching the passage: a
// 500-phase polyphase interpolator with a Kaiser-windowed sinc prototype.
#include <cstdint>

#include "conversion/engine_memory.h"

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

    // Designs the filter, its memory from `memory`; see Designed.
    explicit PITCHSHIFT(const EngineMemory& memory = {});
    ~PITCHSHIFT();
    PITCHSHIFT(const PITCHSHIFT&) = delete;
    PITCHSHIFT& operator=(const PITCHSHIFT&) = delete;

    // False when the memory for the filter ran out: nothing may be rendered then.
    bool Designed() const { return reversed != nullptr; }

    // Changes the step and resets the phase; the history stays.
    void SetShift(float newSemitones);
    void SetInput(float sample) { input = sample; }
    // One output when one is due at the current phase; otherwise the pending
    // input moves into the history and produced is false.
    float NextOutput(bool& produced);

    // Scratch for working out outputs away from the stage's own state; each
    // thread that renders has its own.
    struct Work {
        static constexpr uint32_t kChunkInputs = 2048;
        static constexpr uint32_t kScheduleSize = 8192;
        int32_t scheduleStart[kScheduleSize];
        int32_t schedulePhase[kScheduleSize];
    };

    // The outputs of `count` inputs from phase `position`, which it advances:
    // line[0..T-2] holds the history before them and line[T-1..] the inputs.
    // Writes the outputs to `out` and returns how many. Reads only the filter
    // and the step, so threads may render different stretches at once.
    uint32_t Render(const float* line, uint32_t count, float& position, float* out, Work& work) const;
    // The phase after `count` inputs from phase `from`.
    float PhaseAfter(float from, uint32_t count) const;
    // The same, and `seenAfter` is the first count of inputs after which the
    // phase was `watched` (0: none of them).
    float PhaseAfterWatching(float from, uint32_t count, float watched, uint32_t& seenAfter) const;
    // At most this many outputs per input; Render needs steps of at least 2.
    uint32_t MostOutputsPerInput() const { return static_cast<uint32_t>(static_cast<float>(phaseCount) / step) + 2; }
    static constexpr float kSmallestRenderedStep = 2.0f;

    // The same as SetInput for each of `count` inputs, each followed by
    // NextOutput until it produces nothing, but computed a chunk at a time.
    // The outputs, the same values in the same order, go to
    // sink(const float* values, uint32_t n).
    template <class Sink>
    void Feed(const float* in, uint32_t count, Sink&& sink) {
        if (!(step >= kSmallestRenderedStep)) {
            FeedOneByOne(in, count, sink);
            return;
        }
        const int32_t keep = tapsPerPhase - 1;
        while (count > 0) {
            uint32_t n = count < kFeedInputs ? count : kFeedInputs;
            if (n > kFeedOutputs / MostOutputsPerInput()) n = kFeedOutputs / MostOutputsPerInput();
            for (int32_t i = 0; i < keep; ++i) feedLine[i] = history[i];
            for (uint32_t i = 0; i < n; ++i) feedLine[keep + static_cast<int32_t>(i)] = in[i];
            const uint32_t produced = Render(feedLine, n, position, feedOutputs, feedWork);
            for (int32_t i = 0; i < keep; ++i) history[i] = feedLine[static_cast<int32_t>(n) + i];
            input = in[n - 1];
            if (produced > 0) sink(feedOutputs, produced);
            in += n;
            count -= n;
        }
    }

    // [phase * T + m] = coefficients[phase][T - 1 - m]: each phase's taps in
    // the order they meet the inputs, oldest first.
    const float* ReversedTaps() const { return reversed; }

private:
    static constexpr uint32_t kFeedInputs = Work::kChunkInputs;
    static constexpr uint32_t kFeedOutputs = Work::kScheduleSize;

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
    // Plans the outputs of up to Work::kChunkInputs inputs (start in the line
    // and phase). Returns the inputs taken and sets `produced` and `position`.
    // When the phase comes back to where it started after one input, every
    // input gets the same phases: then only the first input's are planned and
    // `uniform` is their count.
    uint32_t Schedule(uint32_t count, float& position, Work& work, uint32_t& produced, uint32_t& uniform) const;
    void ComputeOutputs(const float* line, uint32_t inputs, uint32_t produced, uint32_t uniform, const Work& work,
                        float* out) const;

    float* reversed = nullptr;
    float feedLine[kHistorySize + kFeedInputs] = {};  // the history, then the inputs
    float feedOutputs[kFeedOutputs] = {};
    Work feedWork = {};
};

// The modified Bessel function of order zero, by its power series in float.
float KaiserBesselI0(float x);

}  // namespace conversion
