// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_engine.h"

#include <malloc.h>

#include <algorithm>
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
#include "conversion/sound_profile.h"
#include "conversion/studio_join.h"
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
    StudioRun(const ConversionRequest& request, ProgressWindow& progress, const SegmentPlan& shape, unsigned helpers)
        : request(request),
          progress(progress),
          helpers(helpers),
          plan(shape),
          encoder(request.bytesPerSample),
          join(shape.lead, shape.seamLead, std::max(shape.slack, shape.seamSlack)) {
        plan.request = &request;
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
    bool Take(float* values, uint32_t count) override { return Join(values, count); }
    bool Going() override { return Pump(); }

private:
    bool FindCuts();
    // The move a segment may make at its start: at a seam enough to meet
    // the lowest partial that rings there in step, and no more; at an attack
    // that stands well above what rings before it, none.
    uint32_t SeamSlack(uint32_t sample) const;
    uint32_t AttackSlack(uint32_t sample) const;
    bool ConvertSegments();
    // Writes what a helper stretched of segment `index`, as it comes.
    bool WriteHelpers(size_t index);
    // Passes a segment's samples through the join to the file.
    bool Join(const float* values, uint32_t count);
    bool Write(const float* values, uint32_t count);
    // Shows the share done and lets other events run; false when the run must stop.
    bool Pump();

    const ConversionRequest& request;
    ProgressWindow& progress;
    const unsigned helpers;
    SegmentPlan plan;
    StudioSampleEncoder encoder;
    SegmentJoin join;
    GETSEND files;
    OnsetFinder finder{request.sampleRate};
    SoundProfile profile{request.sampleRate};
    std::vector<Onset> onsets;
    std::vector<Segment> segments;
    std::unique_ptr<SegmentStretcher> own;  // the job thread's
    SegmentRelay relay;

    uint64_t workTotal = 1;  // samples to process, what is read around each segment included
    std::atomic<uint64_t> workDone{0};
    uint32_t written = 0;
    // An eighth of a second of sound.
    uint32_t ReportBytes() const { return static_cast<uint32_t>(request.sampleRate) * request.bytesPerSample / 8; }
    uint32_t reportedAt = 0;
    ConversionEnd end = ConversionEnd::Finished;

    float in[kChunk] = {};
    std::vector<float> joined;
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
    files.ReportWrittenTo(request.writtenSoFar);
    ProgressText shown;
    shown.Show(0, 1);
    progress.OpenProgressWindow(shown.text);
    return true;
}

bool StudioRun::Pump() {
    // Every chunk, not only when the share changes: the same text again still
    // lets the pending events run, so Cancel answers within one chunk.
    // Played as it grows: the file gets what is made every eighth of a
    // second of sound, before the progress is told.
    if (request.writtenSoFar && written - reportedAt >= ReportBytes() && std::fflush(files.target) == 0) {
        files.ReportWritten();
        reportedAt = written;
    }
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
        finder.Feed(in, got, onsets);
        profile.Feed(in, got);
        read += got;
        if (got < want) {
            samples = read;  // a short read ends the data, as in the Classic engine
            // and a failed one ends the run as such.
            if (files.SourceFailed()) end = ConversionEnd::ReadFailed;
            break;
        }
        if (!Pump()) return false;
    }
    // Parts of about a second, enough to share a recording out over the
    // threads; every join costs a little of the sound that rings across it,
    // so there are no more of them than that. A part ends at the strongest
    // attack near its length, else, in a long stretch without one, at a seam.
    const uint32_t part = request.sampleRate > 0 ? static_cast<uint32_t>(request.sampleRate) : 8000;
    workTotal = 0;
    size_t next = 0;  // the first onset not yet passed
    Segment segment;
    while (segment.start < samples) {
        segment.end = samples;
        bool seam = false;
        if (samples - segment.start > part + part / 2) {
            const uint32_t earliest = segment.start + part / 2, latest = segment.start + part + part / 2;
            while (next < onsets.size() && onsets[next].at < earliest) ++next;
            float strongest = 0;
            for (size_t k = next; k < onsets.size() && onsets[k].at <= latest; ++k) {
                if (onsets[k].strength > strongest) {
                    strongest = onsets[k].strength;
                    segment.end = onsets[k].at;
                }
            }
            if (strongest == 0) {
                segment.end = segment.start + part;
                seam = true;
            }
        }
        const SegmentReach reach = ReachOf(plan, segment.start, segment.end);
        workTotal += uint64_t{reach.end - reach.first} * plan.up;
        segments.push_back(segment);
        segment.start = segment.end;
        segment.seam = seam;
        segment.slack = seam ? SeamSlack(segment.start) : AttackSlack(segment.start);
    }
    // Parts keep the larger blocks their joins were measured with: handed
    // the smaller ones, a held chord dipped by 1.5 dB at a join.
    plan.block = segments.size() == 1 ? SegmentStretcher::kWholeChunk : kChunk;
    if (workTotal == 0) workTotal = 1;
    return true;
}

uint32_t StudioRun::SeamSlack(uint32_t sample) const {
    const double lowest = profile.LowestAround(sample, static_cast<uint32_t>(request.sampleRate / 20));
    const auto half = static_cast<uint32_t>(request.sampleRate / (2 * lowest));
    return std::min(plan.seamSlack, std::max(plan.slack, half));
}

uint32_t StudioRun::AttackSlack(uint32_t sample) const {
    // 10 dB above the 20 ms before it, the attack hides the crossfade of
    // what rings on, out of step or not, and its place matters more: moved
    // to meet in step, a piano's attacks were up to 2.5 ms off (the 90th
    // percentile of their error 4.1 ms against 2.8 ms unmoved).
    const auto span = static_cast<uint32_t>(request.sampleRate / 50);
    const double before = profile.EnergyOf(sample > span ? sample - span : 0, sample);
    const double after = profile.EnergyOf(sample, sample + span);
    return before * 10.0 < after ? 0 : plan.slack;
}

bool StudioRun::Join(const float* values, uint32_t count) {
    joined.clear();
    join.Push(values, count, joined);
    return Write(joined.data(), static_cast<uint32_t>(joined.size()));
}

bool StudioRun::Write(const float* values, uint32_t count) {
    for (uint32_t from = 0; from < count;) {
        const uint32_t n = count - from < kChunk ? count - from : kChunk;
        encoder.Encode(values + from, n, bytes);
        const size_t taken = std::fwrite(bytes, request.bytesPerSample, n, files.target);
        written += static_cast<uint32_t>(taken * request.bytesPerSample);
        if (taken < n) end = ConversionEnd::WriteFailed;
        if (end != ConversionEnd::Finished) return false;
        from += n;
    }
    return end == ConversionEnd::Finished;
}

bool StudioRun::WriteHelpers(size_t index) {
    float values[kChunk];
    for (;;) {
        uint32_t count = 0;
        switch (relay.Next(index, values, kChunk, count, kPatience)) {
            case SegmentRelay::Wait::Samples:
                if (!Join(values, count)) return false;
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
        join.Begin(i > 0, segments[i].seam, segments[i].slack, OutputOf(plan, segments[i]));
        const bool going = relay.TakeItself(i) ? own->Stretch(segments[i], *this)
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
    joined.clear();
    join.Finish(joined);
    if (!Write(joined.data(), static_cast<uint32_t>(joined.size()))) return;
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
        case 22050: return 1;
        case 44100: return 1;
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
    SegmentPlan shape;
    shape.factor = factor;
    shape.up = WorkingRateMultiple(request.sampleRate);
    // Enough of the recording on either side of a segment for the stretcher
    // to run as it does in the middle of one: 50 ms before it and 25 ms after
    // it, and at least its window before it (the start pad it asks for in
    // real-time mode: 46 ms at 22050 Hz and up, 128 ms at 8000 Hz) and half
    // of that after. Twice as much changed nothing measurable on sampled
    // instruments and cost a tenth more time.
    // The crossfade before an attack is short, so the sound before it stays
    // its own, and the later stretch moves by 2.5 ms at most, so the attack
    // stays in its place (enough for partials from 200 Hz up to meet in
    // step); at a seam by up to 10 ms, enough to meet a bass note, where
    // one rings.
    const auto rate = static_cast<uint32_t>(request.sampleRate);
    shape.lead = rate / 200;
    shape.slack = rate / 400;
    shape.seamLead = rate / 50;
    shape.seamSlack = rate / 100;
    // The library may throw (it allocates as it goes); nothing of that escapes.
    std::unique_ptr<StudioRun> run;
    try {
        const uint32_t window = SegmentWindow(static_cast<size_t>(rate) * shape.up, factor) / shape.up;
        shape.before = std::max(rate / 20, window);
        shape.after = std::max(rate / 40, window / 2);
                run = std::make_unique<StudioRun>(request, progress, shape, helpers);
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
