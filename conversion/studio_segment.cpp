// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_segment.h"

#include <cmath>
#include <cstdio>

namespace conversion {

namespace {

constexpr float kNoiseLevel = 0.1f / 32768.0f;  // a tenth of a 16-bit step, at most

}  // namespace

uint32_t SegmentWindow(size_t workingRate, double factor) {
    // Offline mode takes care of its own delay and reports no start pad.
    using Stretcher = RubberBand::RubberBandStretcher;
    const Stretcher probe(workingRate, 1,
                          Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever,
                          factor, 1.0);
    return static_cast<uint32_t>(probe.getPreferredStartPad());
}

SegmentReach ReachOf(const SegmentPlan& plan, uint32_t start, uint32_t end) {
    SegmentReach reach;
    reach.first = start > plan.before ? start - plan.before : 0;
    reach.end = plan.samples - end > plan.after ? end + plan.after : plan.samples;
    if (reach.end < end) reach.end = end;
    return reach;
}

uint32_t OutputBefore(const SegmentPlan& plan, const Segment& segment) {
    if (segment.start == 0) return 0;
    return (segment.seam ? plan.seamLead : plan.lead) + segment.slack;
}

int64_t OutputOf(const SegmentPlan& plan, const Segment& segment) {
    const auto at = [&](uint32_t sample) { return std::llround(static_cast<double>(sample) * plan.factor); };
    const uint32_t after = segment.start == 0 ? 0 : segment.slack;
    return at(segment.end) - at(segment.start) + OutputBefore(plan, segment) + after;
}

namespace {

std::unique_ptr<RubberBand::RubberBandStretcher> MakeStretcher(const SegmentPlan& plan) {
    using Stretcher = RubberBand::RubberBandStretcher;
    constexpr Stretcher::Options kOptions =
        Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever;
    const size_t workingRate = static_cast<size_t>(plan.request->sampleRate) * plan.up;
    auto stretcher = std::make_unique<Stretcher>(workingRate, 1, kOptions, plan.factor, 1.0);
    stretcher->setMaxProcessSize(plan.block);
    return stretcher;
}

}  // namespace

SegmentStretcher::SegmentStretcher(const SegmentPlan& plan) : plan(plan) {}

SegmentStretcher::~SegmentStretcher() { files.CloseSource(); }

bool OpenRecording(GETSEND& files, const ConversionRequest& request) {
    if (!files.OpenSource(request.recordingPath) || !SeekRecording(files, request, 0)) {
        files.CloseSource();
        return false;
    }
    files.SetSourceSampleBytes(request.bytesPerSample);
    return true;
}

bool SeekRecording(GETSEND& files, const ConversionRequest& request, uint32_t sample) {
    const uint64_t base = request.recordingInsideFile ? request.recordingOffset : 0;
    return fseeko(files.source, static_cast<off_t>(base + uint64_t{sample} * request.bytesPerSample), SEEK_SET) == 0;
}

// Read twice per segment (study, stretch), so the reads are bounded by the
// recorded length rather than by the stream.
bool SegmentStretcher::OpenSource() { return OpenRecording(files, *plan.request); }

int64_t SegmentStretcher::OutputAt(uint32_t sample) const {
    return std::llround(static_cast<double>(sample) * plan.factor);
}

void SegmentStretcher::ReadHigh(uint32_t start, uint32_t length, uint32_t& read, std::optional<Upsampler>& upsampler,
                                std::optional<FaintNoise>& noise) {
    const uint32_t up = plan.up;
    const uint32_t reach = length + (upsampler ? upsampler->lookAhead() : 0);
    const uint32_t n = reach - read < kChunk / up ? reach - read : kChunk / up;
    // Beyond the recording (it may lie inside a larger file) there is silence.
    const uint32_t at = start + read;
    const uint32_t samples = plan.samples;
    const uint32_t real = at < samples ? (samples - at < n ? samples - at : n) : 0;
    const uint32_t got = real > 0 ? files.ReadSamples(in, real) : 0;
    for (uint32_t k = got; k < n; ++k) in[k] = 0.0f;
    for (uint32_t k = 0; k < got; ++k) in[k] *= 1.0f / 32768.0f;
    read += n;
    if (upsampler) upsampler->Push(in, n, high);
    else high.assign(in, in + n);
    if (noise) noise->AddTo(high.data(), high.size());
}

bool SegmentStretcher::Feed(uint32_t start, uint32_t length, bool process) {
    const uint32_t up = plan.up;
    SeekRecording(files, *plan.request, start);
    std::optional<Upsampler> upsampler;
    std::optional<FaintNoise> noise;
    if (up > 1) {
        upsampler.emplace(up);
        noise.emplace(kNoiseLevel);
    }
    const uint64_t total = uint64_t{length} * up;
    uint64_t at = 0;    // samples handed over, working rate
    uint32_t read = 0;  // samples read, recorded rate
    while (at < total) {
        high.clear();
        ReadHigh(start, length, read, upsampler, noise);
        if (high.size() > total - at) high.resize(total - at);
        if (high.empty()) {  // nothing more to give: let the stretcher finish
            const float* channels[1] = {in};
            if (process) {
                stretcher->process(channels, 0, true);
                if (!Drain()) return false;
            }
            break;
        }
        for (size_t from = 0; from < high.size();) {
            const size_t most = process ? plan.block : kChunk;
            const size_t n = high.size() - from < most ? high.size() - from : most;
            const float* channels[1] = {high.data() + from};
            from += n;
            at += n;
            if (process) {
                stretcher->process(channels, n, at == total);
                plan.workDone->fetch_add(n, std::memory_order_relaxed);
                if (!Drain()) return false;
            } else {
                stretcher->study(channels, n, at == total);
            }
        }
        if (!output->Going()) return false;
    }
    if (process && downsampler) {
        low.clear();
        downsampler->Finish(low);
        return Emit(low.data(), low.size());
    }
    return true;
}

bool SegmentStretcher::Drain() {
    float* channels[1] = {out};
    for (int available = stretcher->available(); available > 0; available = stretcher->available()) {
        const size_t want = static_cast<size_t>(available) < kChunk ? static_cast<size_t>(available) : kChunk;
        const size_t got = stretcher->retrieve(channels, want);
        if (got == 0) break;
        size_t from = 0;
        if (skip > 0) {
            from = static_cast<int64_t>(got) < skip ? got : static_cast<size_t>(skip);
            skip -= static_cast<int64_t>(from);
        }
        if (!downsampler) {
            if (!Emit(out + from, got - from)) return false;
            continue;
        }
        low.clear();
        downsampler->Push(out + from, got - from, low);
        if (!Emit(low.data(), low.size())) return false;
    }
    return true;
}

bool SegmentStretcher::Emit(const float* values, size_t count) {
    if (static_cast<int64_t>(count) > segmentLeft) count = static_cast<size_t>(segmentLeft);
    for (size_t from = 0; from < count;) {
        const uint32_t n = count - from < kChunk ? static_cast<uint32_t>(count - from) : kChunk;
        float scaled[kChunk];
        for (uint32_t i = 0; i < n; ++i) scaled[i] = values[from + i] * 32768.0f;
        if (!Write(scaled, n)) return false;
        from += n;
    }
    return true;
}

bool SegmentStretcher::Write(float* values, uint32_t count) {
    segmentDone += count;
    segmentLeft -= count;
    return count == 0 || output->Take(values, count);
}

bool SegmentStretcher::Stretch(const Segment& segment, SegmentOutput& to) {
    output = &to;
    const uint32_t start = segment.start, endSample = segment.end;
    const uint32_t up = plan.up;
    const SegmentReach reach = ReachOf(plan, start, endSample);
    // A fresh stretcher for every segment: one that was reset still carries
    // some of what it stretched before into the next segment's output, and
    // the output must not depend on which thread stretched what before.
    stretcher = MakeStretcher(plan);
    stretcher->setExpectedInputDuration(size_t{reach.end - reach.first} * up);
    before = OutputBefore(plan, segment);
    // The output of what was read before the lead, and whatever delay the
    // library reports (none in offline mode, which compensates its own).
    skip = int64_t{up} * (OutputAt(start) - before - OutputAt(reach.first)) + static_cast<int64_t>(stretcher->getStartDelay());
    if (skip < 0) skip = 0;
    downsampler.reset();
    if (up > 1) {
        // The downsampler takes some of that output as its history, so that
        // the segment's first samples come out whole.
        downsampler.emplace(up);
        int64_t history = downsampler->lookBehind();
        if (history > skip) history = skip / up * up;
        skip -= history;
        downsampler->Discard(static_cast<uint32_t>(history / up));
    }
    segmentLeft = OutputOf(plan, segment);
    segmentDone = 0;
    if (!Feed(reach.first, reach.end - reach.first, false)) return false;
    if (!Feed(reach.first, reach.end - reach.first, true)) return false;
    // Whatever the stretcher fell short of the exact length is silence.
    while (segmentLeft > 0) {
        const uint32_t n = segmentLeft < kChunk ? static_cast<uint32_t>(segmentLeft) : kChunk;
        for (uint32_t i = 0; i < n; ++i) out[i] = 0.0f;
        if (!Write(out, n)) return false;
    }
    return true;
}

}  // namespace conversion
