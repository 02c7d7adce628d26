// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One stretch of one segment of a recording (from one attack to the next, or
// a share of a long stretch without one): read with some of the recording on
// either side, raised to the working rate, studied, stretched afresh and
// brought back to the recorded rate. The sound around a cut is stretched as
// it sounds, not started from silence, so the notes that ring across it do
// not fade and swell again. Its output depends on the segment and its
// surroundings in the recording alone, so segments may be stretched in any
// order, on any thread, and give the same samples.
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

// [start, end) of the recording; `seam`: it starts at no attack, but where a
// long stretch without one was shared out.
struct Segment {
    uint32_t start = 0, end = 0;
    bool seam = false;
    uint32_t slack = 0;  // output it may move by, to meet the one before in step
};

// What every stretch of a run shares.
struct SegmentPlan {
    const ConversionRequest* request = nullptr;
    double factor = 1.0;
    uint32_t up = 1;       // the working rate as a multiple of the recorded one
    uint32_t before = 0;   // recorded samples read before a segment, as far as there are any
    uint32_t after = 0;    // and after it
    uint32_t lead = 0;     // output before an attack's segment, crossfaded with the one before
    uint32_t slack = 0;    // output it may move by, to meet the one before in step
    uint32_t seamLead = 0;   // the same before a seam
    uint32_t seamSlack = 0;  // the most a seam's segment may move by
    uint32_t samples = 0;  // samples of the recording that can be read
    uint32_t block = 4096;  // samples per process call, at the working rate
    std::atomic<uint64_t>* workDone = nullptr;  // samples processed, at the working rate
};

class SegmentStretcher {
public:
    static constexpr uint32_t kChunk = 4096;  // samples per study, read and (in parts) process call
    // The library's offline stretch depends on how much each process call
    // hands it. The command-line tool hands it this much, so a recording
    // stretched in one part comes out as that tool makes it.
    static constexpr uint32_t kWholeChunk = 1024;

    // Throws when the library or memory fails.
    explicit SegmentStretcher(const SegmentPlan& plan);
    ~SegmentStretcher();
    SegmentStretcher(const SegmentStretcher&) = delete;
    SegmentStretcher& operator=(const SegmentStretcher&) = delete;

    // Its own reader of the recording; false when it cannot be opened.
    bool OpenSource();
    // The samples of the segment, exactly as many as the factor gives, after
    // (unless it starts the recording) the lead of output just before its
    // start, and at a seam the slack on either side; false when `output`
    // stopped it. May throw.
    bool Stretch(const Segment& segment, SegmentOutput& output);

private:
    using Stretcher = RubberBand::RubberBandStretcher;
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

    int64_t skip = 0;  // output still to drop, of what was read before the segment (working rate)
    std::optional<Downsampler> downsampler;
    std::vector<float> high, low;
    int64_t segmentLeft = 0;  // output the segment still owes
    int64_t segmentDone = 0;  // output of the segment so far
    uint32_t before = 0;      // of which given before its start

    float in[kChunk] = {};
    float out[kChunk] = {};
};

// Opens the request's recording for reading at its first sample (it may lie
// inside a larger file); false, and nothing open, when it cannot.
bool OpenRecording(GETSEND& files, const ConversionRequest& request);
// Puts that reader at a sample of the recording.
bool SeekRecording(GETSEND& files, const ConversionRequest& request, uint32_t sample);

// The part of the recording read and stretched for the segment [start, end).
struct SegmentReach {
    uint32_t first = 0, end = 0;
};
SegmentReach ReachOf(const SegmentPlan& plan, uint32_t start, uint32_t end);
// The stretcher's window at the working rate, as the start pad it asks for in
// real-time mode. Throws when the library fails.
uint32_t SegmentWindow(size_t workingRate, double factor);
// The output given before a segment's start, and in all.
uint32_t OutputBefore(const SegmentPlan& plan, const Segment& segment);
int64_t OutputOf(const SegmentPlan& plan, const Segment& segment);

}  // namespace conversion
