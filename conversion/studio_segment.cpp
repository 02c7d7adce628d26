// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_segment.h"

#include <cmath>
#include <cstdio>

namespace conversion {

namespace {

constexpr float kNoiseLevel = 0.1f / 32768.0f;  // a tenth of a 16-bit step, at most

}  // namespace

uint32_t SegmentPad(size_t workingRate, double factor) {
    // Offline mode takes care of its own delay, so it reports no start pad;
    // the real-time figure says how much silence lets the first attack through.
    using Stretcher = RubberBand::RubberBandStretcher;
    const Stretcher probe(workingRate, 1,
                          Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever,
                          factor, 1.0);
    return static_cast<uint32_t>(2 * probe.getPreferredStartPad());
}

SegmentStretcher::SegmentStretcher(const SegmentPlan& plan) : plan(plan) {
    constexpr Stretcher::Options kOptions =
        Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever;
    const size_t workingRate = static_cast<size_t>(plan.request->sampleRate) * plan.up;
    stretcher = std::make_unique<Stretcher>(workingRate, 1, kOptions, plan.factor, 1.0);
    stretcher->setMaxProcessSize(kChunk);
}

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
    const uint32_t pad = plan.pad;
    SeekRecording(files, *plan.request, start);
    std::optional<Upsampler> upsampler;
    std::optional<FaintNoise> noise;
    if (up > 1) {
        upsampler.emplace(up);
        noise.emplace(kNoiseLevel);
    }
    const uint64_t total = pad + uint64_t{length} * up;
    uint64_t at = 0;    // samples handed over, working rate
    uint32_t read = 0;  // samples read, recorded rate
    while (at < total) {
        high.clear();
        if (at < pad) high.assign(pad - at < kChunk ? pad - at : kChunk, 0.0f);
        else ReadHigh(start, length, read, upsampler, noise);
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
            const size_t n = high.size() - from < kChunk ? high.size() - from : kChunk;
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
    for (uint32_t i = 0; i < count && segmentDone + i < attackLength; ++i) {
        const uint32_t k = static_cast<uint32_t>(segmentDone + i);
        float w = 1.0f;
        if (k >= attackHold) {
            const float x = static_cast<float>(k - attackHold + 0.5f) / static_cast<float>(attackLength - attackHold);
            w = 0.5f + 0.5f * std::cos(static_cast<float>(M_PI) * x);
        }
        values[i] = w * attack[k] + (1.0f - w) * values[i];
    }
    segmentDone += count;
    segmentLeft -= count;
    return count == 0 || output->Take(values, count);
}

bool SegmentStretcher::Stretch(uint32_t start, uint32_t endSample, SegmentOutput& to) {
    output = &to;
    const uint32_t up = plan.up;
    const uint32_t pad = plan.pad;
    stretcher->reset();
    stretcher->setTimeRatio(plan.factor);
    stretcher->setExpectedInputDuration(pad + size_t{endSample - start} * up);
    // The pad's share of the output, and whatever delay the library reports
    // (none in offline mode, which compensates its own).
    skip = std::llround(static_cast<double>(pad) * plan.factor) + static_cast<int64_t>(stretcher->getStartDelay());
    downsampler.reset();
    if (up > 1) {
        // The downsampler takes some of the pad's output as its history, so
        // that the segment's first samples come out whole.
        downsampler.emplace(up);
        int64_t history = downsampler->lookBehind();
        if (history > skip) history = skip / up * up;
        skip -= history;
        downsampler->Discard(static_cast<uint32_t>(history / up));
    }
    segmentLeft = OutputAt(endSample) - OutputAt(start);
    segmentDone = 0;
    // Each segment starts at an attack (or at the start of the recording):
    // about 4 ms kept as recorded, then 4 ms of crossfade into the stretch.
    attackHold = static_cast<uint32_t>(plan.request->sampleRate) / 250;
    uint32_t length = 2 * attackHold;
    if (length > kMaxAttack) length = kMaxAttack;
    if (length > endSample - start) length = endSample - start;
    if (attackHold > length) attackHold = length;
    attackLength = 0;
    if (SeekRecording(files, *plan.request, start)) attackLength = files.ReadSamples(attack, length);
    if (!Feed(start, endSample - start, false)) return false;
    if (!Feed(start, endSample - start, true)) return false;
    // Whatever the stretcher fell short of the exact length is silence.
    while (segmentLeft > 0) {
        const uint32_t n = segmentLeft < kChunk ? static_cast<uint32_t>(segmentLeft) : kChunk;
        for (uint32_t i = 0; i < n; ++i) out[i] = 0.0f;
        if (!Write(out, n)) return false;
    }
    return true;
}

}  // namespace conversion
