// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Octave Down plays the recording at half speed by making two samples of each.
// Repeating a sample leaves images of the whole spectrum above the recording's
// own top frequency; this doubler interpolates the second sample instead, with
// a windowed-sinc low pass whose stop band starts at the recording's Nyquist.
// Its history runs on from one buffer to the next and through the loop's join,
// so a stream fed in pieces comes out exactly as if fed whole.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace wave {

class OctaveDoubler {
public:
    OctaveDoubler();

    // Forget the history; the next sample fed fills it (no silence at the start).
    void Reset() { primed = false; }

    // `bytes` of mono samples (`sampleBytes` 1: unsigned 8-bit, 2: signed 16-bit
    // little-endian) into exactly twice as many bytes at `out`. The output lags
    // the input by Delay() input samples. A stray last byte of a 16-bit
    // buffer is repeated as it is.
    void Double(const uint8_t* in, uint32_t bytes, uint32_t sampleBytes, uint8_t* out);

    static constexpr size_t kTapsPerPhase = 100;
    static constexpr size_t Delay() { return kTapsPerPhase / 2; }

private:
    void Push(float sample, float out[2]);

    // The two phases of the interpolating filter, newest input first: the
    // sample that falls on an input's place, then the one between two inputs.
    std::vector<float> onSample, between;
    // The last kTapsPerPhase + 1 inputs, twice over so a window is one plain run.
    std::vector<float> history;
    size_t at = 0;
    bool primed = false;
};

}  // namespace wave
