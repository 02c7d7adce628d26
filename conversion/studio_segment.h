// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stretch of one segment of a recording (from one attack to the next):
// read, raised to the working rate, studied, stretched afresh from its own
// start pad, brought back to the recorded rate, the attack kept as recorded.
// Its output depends on the segment alone, so segments may be stretched in
// any order, on any thread, and give the same samples.
#include <rubberband/RubberBandStretcher.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "conversion/conversion_job.h"
#include "conversion/get_send.h"
#include "conversion/rate_multiplier.h"

namespace conversion {

// Where a segment's samples go, on the 16-bit scale, in order.
class SegmentOutput {
public:
    virtual ~SegmentOutput() = default;
    // False: the run stops here.
    virtual bool Take(float* values, uint32_t count) = 0;
    // Asked between chunks of input; false: the run stops here.
    virtual bool Going() = 0;
};

// What every stretch of a run shares.
struct SegmentPlan {
    const ConversionRequest* request = nullptr;
    double factor = 1.0;
    uint32_t up = 1;       // the working rate as a multiple of the recorded one
    uint32_t pad = 0;      // silence before each segment, at the working rate
    uint32_t samples = 0;  // samples of the recording that can be read
    std::atomic<uint64_t>* workDone = nullptr;  // samples processed, pads included
};

class SegmentStretcher {
public:
    static constexpr uint32_t kChunk = 4096;  // samples per study, process and read call

    // Throws when the library or memory fails.
    explicit SegmentStretcher(const SegmentPlan& plan);
    ~SegmentStretcher();
    SegmentStretcher(const SegmentStretcher&) = delete;
    SegmentStretcher& operator=(const SegmentStretcher&) = delete;

    // Its own reader of the recording; false when it cannot be opened.
    bool OpenSource();
    // The samples of [start, end) of the recording, exactly as many as the
    // factor gives; false when `output` stopped it. May throw.
    bool Stretch(uint32_t start, uint32_t end, SegmentOutput& output);

private:
    using Stretcher = RubberBand::RubberBandStretcher;
    static constexpr uint32_t kMaxAttack = 1024;  // samples of kept attack, at most

    bool Feed(uint32_t start, uint32_t length, bool process);
    void ReadHigh(uint32_t start, uint32_t length, uint32_t& read, std::optional<Upsampler>& upsampler,
                  std::optional<FaintNoise>& noise);
    bool Drain();
    bool Emit(const float* values, size_t count);
    bool Write(float* values, uint32_t count);
    int64_t OutputAt(uint32_t sample) const;

    const SegmentPlan& plan;
    std::unique_ptr<Stretcher> stretcher;
    GETSEND files;
    SegmentOutput* output = nullptr;

    int64_t skip = 0;  // output of the pad still to drop (working rate)
    std::optional<Downsampler> downsampler;
    std::vector<float> high, low;
    int64_t segmentLeft = 0;  // output the segment still owes
    int64_t segmentDone = 0;  // output of the segment so far
    // The attack as recorded: the first outputs of a segment that starts at
    // an attack are these samples, crossfaded into the stretch.
    uint32_t attackLength = 0;  // held, then fading
    uint32_t attackHold = 0;
    float attack[kMaxAttack] = {};

    float in[kChunk] = {};
    float out[kChunk] = {};
};

// Opens the request's recording for reading at its first sample (it may lie
// inside a larger file); false, and nothing open, when it cannot.
bool OpenRecording(GETSEND& files, const ConversionRequest& request);
// Puts that reader at a sample of the recording.
bool SeekRecording(GETSEND& files, const ConversionRequest& request, uint32_t sample);

// The start pad at the working rate that lets the first attack through.
uint32_t SegmentPad(size_t workingRate, double factor);

}  // namespace conversion
