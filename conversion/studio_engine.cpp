// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_engine.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "conversion/get_send.h"
#include "conversion/onset_finder.h"
#include "conversion/run_rules.h"
#include "conversion/studio_relay.h"
#include "conversion/studio_samples.h"
#include "conversion/studio_segment.h"

namespace conversion {

namespace {

constexpr uint32_t kChunk = SegmentStretcher::kChunk;
// How long the job's thread waits for a helper's samples before it lets the
// window's events run again.
constexpr std::chrono::milliseconds kPatience{40};

// The whole of one run: the files, the segments, the progress and the counts.
// The job's thread writes every sample, in order, whoever stretched it.
class StudioRun final : public SegmentOutput {
public:
    StudioRun(const ConversionRequest& request, ProgressWindow& progress, uint32_t up, uint32_t pad, unsigned helpers)
        : request(request), progress(progress), helpers(helpers), encoder(request.bytesPerSample) {
        plan.request = &request;
        plan.factor = StretchFactor(request.semitones);
        plan.up = up;
        plan.pad = pad;
        plan.samples = request.recordedBytes / request.bytesPerSample;
        plan.workDone = &workDone;
    }

    bool Open();
    // Converts segment after segment until the end or a stop test.
    void Convert();
    // The library failed: what was written stays, as after a failed write.
    void Abandon() { end = ConversionEnd::WriteFailed; }
    ConversionResult Close();

    // The job's own stretches go straight to the file.
    bool Take(float* values, uint32_t count) override { return Write(values, count); }
    bool Going() override { return Pump(); }

private:
    bool FindCuts();
    bool ConvertSegments();
    // Writes what a helper stretched of segment `index`, as it comes.
    bool WriteHelpers(size_t index);
    bool Write(const float* values, uint32_t count);
    // Shows the share done and lets other events run; false when the run must stop.
    bool Pump();

    const ConversionRequest& request;
    ProgressWindow& progress;
    const unsigned helpers;
    SegmentPlan plan;
    StudioSampleEncoder encoder;
    GETSEND files;
    OnsetFinder onsets{request.sampleRate};
    std::vector<uint32_t> cuts;
    std::vector<SegmentRelay::Segment> segments;
    std::unique_ptr<SegmentStretcher> own;  // the job thread's
    SegmentRelay relay;

    uint64_t workTotal = 1;  // samples to process, pads included
    std::atomic<uint64_t> workDone{0};
    uint32_t written = 0;
    ConversionEnd end = ConversionEnd::Finished;

    float in[kChunk] = {};
    uint8_t bytes[2 * kChunk] = {};
};

bool StudioRun::Open() {
    // Read for the attacks here, and by every stretcher for its segments, so
    // the reads are bounded by the recorded length rather than by the stream.
    if (!OpenRecording(files, request)) return false;
    own = std::make_unique<SegmentStretcher>(plan);
    if (!own->OpenSource()) {
        files.CloseSource();
        return false;
    }
    if (request.convertedFile != platform::files::kInvalidFile
            ? !files.OpenTargetAt(request.convertedFile, request.convertedOffset)
            : !files.OpenTarget(request.convertedPath)) {
        files.CloseSource();
        return false;
    }
    files.SetTargetSampleBytes(request.bytesPerSample);
    ProgressText shown;
    shown.Show(0, 1);
    progress.OpenProgressWindow(shown.text);
    return true;
}

bool StudioRun::Pump() {
    // Every chunk, not only when the share changes: the same text again still
    // lets the pending events run, so Cancel answers within one chunk.
    ProgressText shown;
    shown.Show(workDone.load(std::memory_order_relaxed), workTotal);
    progress.SetProgressText(shown.text);
    if (end != ConversionEnd::Finished) return false;
    end = StopAfterStep(progress, written, request.freeDiskBytes);
    return end == ConversionEnd::Finished;
}

bool StudioRun::FindCuts() {
    uint32_t& samples = plan.samples;
    uint32_t read = 0;
    while (read < samples) {
        const uint32_t want = samples - read < kChunk ? samples - read : kChunk;
        const uint32_t got = files.ReadSamples(in, want);
        onsets.Feed(in, got, cuts);
        read += got;
        if (got < want) {
            samples = read;  // a short read ends the data, as in the Classic engine
            // and a failed one ends the run as such.
            if (files.SourceFailed()) end = ConversionEnd::ReadFailed;
            break;
        }
        if (!Pump()) return false;
    }
    cuts.push_back(samples);
    workTotal = 0;
    uint32_t start = 0;
    for (uint32_t cut : cuts) {
        workTotal += plan.pad + uint64_t{cut - start} * plan.up;
        if (cut > start) segments.emplace_back(start, cut);
        start = cut;
    }
    if (workTotal == 0) workTotal = 1;
    return true;
}

bool StudioRun::Write(const float* values, uint32_t count) {
    if (count == 0) return true;
    encoder.Encode(values, count, bytes);
    const size_t taken = std::fwrite(bytes, request.bytesPerSample, count, files.target);
    written += static_cast<uint32_t>(taken * request.bytesPerSample);
    if (taken < count) end = ConversionEnd::WriteFailed;
    return end == ConversionEnd::Finished;
}

bool StudioRun::WriteHelpers(size_t index) {
    float values[kChunk];
    for (;;) {
        uint32_t count = 0;
        switch (relay.Next(index, values, kChunk, count, kPatience)) {
            case SegmentRelay::Wait::Samples:
                if (!Write(values, count)) return false;
                break;
            case SegmentRelay::Wait::Later:
                break;
            case SegmentRelay::Wait::Done:
                return true;
            case SegmentRelay::Wait::Failed:
                Abandon();
                return false;
        }
        if (!Pump()) return false;
    }
}

bool StudioRun::ConvertSegments() {
    relay.Begin(plan, segments, helpers);
    for (size_t i = 0; i < segments.size(); ++i) {
        const bool going = relay.TakeItself(i) ? own->Stretch(segments[i].first, segments[i].second, *this)
                                               : WriteHelpers(i);
        if (!going) return false;
    }
    return true;
}

void StudioRun::Convert() {
    if (!FindCuts()) return;
    bool finished = false;
    try {
        finished = ConvertSegments();
    } catch (...) {
        relay.End();
        throw;
    }
    relay.End();
    if (!finished) return;
    workDone = workTotal;
    ProgressText shown;
    shown.Show(workTotal, workTotal);
    progress.SetProgressText(shown.text);
}

ConversionResult StudioRun::Close() {
    progress.CloseProgressWindow();
    files.CloseSource();
    own.reset();
    // Bytes still buffered when the disk refused them never reached the file.
    ConversionResult result;
    result.ran = true;
    result.writtenBytes = written;
    result.end = end;
    SettleStoredLength(files.CloseTarget(), request.bytesPerSample, result);
    return result;
}

}  // namespace

double StretchFactor(float semitones) { return std::pow(2.0, -static_cast<double>(semitones) / 12.0); }

namespace {

// The stretcher is far cleaner at some rates than at others (measured with
// held tones and chords): 22050 Hz and 11025 Hz are stretched at 44100 Hz,
// 44100 Hz at 88200 Hz; 8000 Hz is best left as it is.
uint32_t WorkingRateMultiple(int32_t rate) {
    switch (rate) {
        case 11025: return 4;
        case 22050: return 2;
        case 44100: return 2;
        default: return 1;
    }
}

ConversionResult NotRun(ConversionEnd why) {
    ConversionResult result;
    result.end = why;
    return result;
}

ConversionResult StretchWithLibrary(const ConversionRequest& request, ProgressWindow& progress, unsigned helpers) {
    if (request.bytesPerSample != 1 && request.bytesPerSample != 2) return NotRun(ConversionEnd::SetupFailed);
    const double factor = StretchFactor(request.semitones);
    if (request.sampleRate <= 0 || !(factor > 0.0) || !std::isfinite(factor)) return NotRun(ConversionEnd::SetupFailed);
    const uint32_t up = WorkingRateMultiple(request.sampleRate);
    // The library may throw (it allocates as it goes); nothing of that escapes.
    std::unique_ptr<StudioRun> run;
    try {
        const uint32_t pad = SegmentPad(static_cast<size_t>(request.sampleRate) * up, factor);
        run = std::make_unique<StudioRun>(request, progress, up, pad, helpers);
        if (!run->Open()) return NotRun(ConversionEnd::OpenFailed);
    } catch (const std::bad_alloc&) {
        return NotRun(ConversionEnd::OutOfMemory);
    } catch (...) {
        return NotRun(ConversionEnd::SetupFailed);
    }
    try {
        run->Convert();
    } catch (...) {
        run->Abandon();
    }
    return run->Close();
}

}  // namespace

ConversionResult RunStudioConversion(const ConversionRequest& request, ProgressWindow& progress, unsigned helpers) {
    const ConversionResult result = StretchWithLibrary(request, progress, helpers);
    // The library's buffers are large and freed by now: hand their pages back,
    // so that a long session of conversions does not keep growing.
    malloc_trim(0);
    return result;
}

}  // namespace conversion
