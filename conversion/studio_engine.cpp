// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/studio_engine.h"

#include <malloc.h>
#include <rubberband/RubberBandStretcher.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "conversion/get_send.h"
#include "conversion/onset_finder.h"
#include "conversion/rate_multiplier.h"
#include "conversion/studio_samples.h"

namespace conversion {

namespace {

using Stretcher = RubberBand::RubberBandStretcher;

constexpr uint32_t kSpaceMargin = 1000000;
constexpr uint32_t kChunk = 4096;  // samples per study, process and read call
constexpr float kNoiseLevel = 0.1f / 32768.0f;  // a tenth of a 16-bit step, at most
constexpr uint32_t kMaxAttack = 1024;  // samples of kept attack, at most
constexpr Stretcher::Options kOptions =
    Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever;

// The whole of one run: the files, the stretcher, the progress and the counts.
class StudioRun {
public:
    StudioRun(const ConversionRequest& request, ProgressWindow& progress, Stretcher& stretcher, uint32_t up, uint32_t pad)
        : request(request), factor(StretchFactor(request.semitones)), progress(progress), stretcher(stretcher), up(up),
          pad(pad), encoder(request.bytesPerSample) {}

    bool Open();
    // Converts segment after segment until the end or a stop test.
    void Convert();
    // The library failed: what was written stays, as after a failed write.
    void Abandon() { end = ConversionEnd::WriteFailed; }
    ConversionResult Close();

private:
    bool FindCuts();
    // Puts the source at a sample of the recording, which may lie inside a larger file.
    bool SeekSource(uint32_t sample) {
        const uint64_t base = request.recordingInsideFile ? request.recordingOffset : 0;
        return fseeko(files.source, static_cast<off_t>(base + uint64_t{sample} * request.bytesPerSample), SEEK_SET) == 0;
    }
    bool StretchSegment(uint32_t start, uint32_t end);
    // Feeds the pad and the segment to study (process = false) or process.
    bool Feed(uint32_t start, uint32_t length, bool process);
    // Reads the next samples of a segment at the working rate into `high`;
    // past the segment's end only what the upsampler must see ahead.
    void ReadHigh(uint32_t start, uint32_t length, uint32_t& read, std::optional<Upsampler>& upsampler,
                  std::optional<FaintNoise>& noise);
    void Drain();
    // Takes stretched samples at the working rate, back at the recorded rate.
    void Emit(const float* values, size_t count);
    void Write(float* values, uint32_t count);
    // Shows the share done and lets other events run; false when the run must stop.
    bool Pump();
    int64_t OutputAt(uint32_t sample) const { return std::llround(static_cast<double>(sample) * factor); }

    const ConversionRequest& request;
    const double factor;
    ProgressWindow& progress;
    Stretcher& stretcher;
    const uint32_t up;   // the working rate as a multiple of the recorded one
    const uint32_t pad;  // silence before each segment, at the working rate
    StudioSampleEncoder encoder;
    GETSEND files;
    OnsetFinder onsets{request.sampleRate};
    std::vector<uint32_t> cuts;

    uint32_t samples = request.recordedBytes / request.bytesPerSample;
    uint64_t workTotal = 1;  // samples to process, pads included
    uint64_t workDone = 0;

    int64_t skip = 0;           // output of the pad still to drop (working rate)
    std::optional<Downsampler> downsampler;
    std::vector<float> high, low;
    int64_t segmentLeft = 0;    // output the segment still owes
    int64_t segmentDone = 0;    // output of the segment so far
    // The attack as recorded: the first outputs of a segment that starts at
    // an attack are these samples, crossfaded into the stretch.
    uint32_t attackLength = 0;  // held, then fading
    uint32_t attackHold = 0;
    float attack[kMaxAttack] = {};
    uint32_t written = 0;
    ConversionEnd end = ConversionEnd::Finished;

    float in[kChunk] = {};
    float out[kChunk] = {};
    uint8_t bytes[2 * kChunk] = {};
};

void FormatLeft(char (&text)[32], int32_t left) { std::snprintf(text, sizeof text, "%ld %% left!", static_cast<long>(left)); }

bool StudioRun::Open() {
    // Read three times (attacks, study, stretch), so the reads are bounded
    // here by the recorded length rather than by the stream.
    if (!files.OpenSource(request.recordingPath) || !SeekSource(0)) {
        files.CloseSource();
        return false;
    }
    files.SetSourceSampleBytes(request.bytesPerSample);
    if (request.convertedFile != platform::files::kInvalidFile
            ? !files.OpenTargetAt(request.convertedFile, request.convertedOffset)
            : !files.OpenTarget(request.convertedPath)) {
        files.CloseSource();
        return false;
    }
    files.SetTargetSampleBytes(request.bytesPerSample);
    char text[32];
    FormatLeft(text, 100);
    progress.OpenProgressWindow(text);
    return true;
}

bool StudioRun::Pump() {
    // Every chunk, not only when the share changes: the same text again still
    // lets the pending events run, so Cancel answers within one chunk.
    char text[32];
    FormatLeft(text, 100 - static_cast<int32_t>(100 * workDone / workTotal));
    progress.SetProgressText(text);
    if (end != ConversionEnd::Finished) return false;
    if (progress.Cancelled()) end = ConversionEnd::Cancelled;
    else if (written + static_cast<uint64_t>(kSpaceMargin) > request.freeDiskBytes) end = ConversionEnd::OutOfSpace;
    return end == ConversionEnd::Finished;
}

bool StudioRun::FindCuts() {
    uint32_t read = 0;
    while (read < samples) {
        const uint32_t want = samples - read < kChunk ? samples - read : kChunk;
        const uint32_t got = files.ReadSamples(in, want);
        onsets.Feed(in, got, cuts);
        read += got;
        if (got < want) {
            samples = read;  // a short read ends the data, as in the Classic engine
            break;
        }
        if (!Pump()) return false;
    }
    cuts.push_back(samples);
    workTotal = 0;
    uint32_t start = 0;
    for (uint32_t cut : cuts) {
        workTotal += pad + uint64_t{cut - start} * up;
        start = cut;
    }
    if (workTotal == 0) workTotal = 1;
    return true;
}

void StudioRun::ReadHigh(uint32_t start, uint32_t length, uint32_t& read, std::optional<Upsampler>& upsampler,
                         std::optional<FaintNoise>& noise) {
    const uint32_t reach = length + (upsampler ? upsampler->lookAhead() : 0);
    const uint32_t n = reach - read < kChunk / up ? reach - read : kChunk / up;
    // Beyond the recording (it may lie inside a larger file) there is silence.
    const uint32_t at = start + read;
    const uint32_t real = at < samples ? (samples - at < n ? samples - at : n) : 0;
    const uint32_t got = real > 0 ? files.ReadSamples(in, real) : 0;
    for (uint32_t k = got; k < n; ++k) in[k] = 0.0f;
    for (uint32_t k = 0; k < got; ++k) in[k] *= 1.0f / 32768.0f;
    read += n;
    if (upsampler) upsampler->Push(in, n, high);
    else high.assign(in, in + n);
    if (noise) noise->AddTo(high.data(), high.size());
}

bool StudioRun::Feed(uint32_t start, uint32_t length, bool process) {
    SeekSource(start);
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
            if (process) stretcher.process(channels, 0, true), Drain();
            break;
        }
        for (size_t from = 0; from < high.size();) {
            const size_t n = high.size() - from < kChunk ? high.size() - from : kChunk;
            const float* channels[1] = {high.data() + from};
            from += n;
            at += n;
            if (process) {
                stretcher.process(channels, n, at == total);
                workDone += n;
                Drain();
            } else {
                stretcher.study(channels, n, at == total);
            }
        }
        if (!Pump()) return false;
    }
    if (process && downsampler) {
        low.clear();
        downsampler->Finish(low);
        Emit(low.data(), low.size());
    }
    return true;
}

void StudioRun::Drain() {
    float* channels[1] = {out};
    for (int available = stretcher.available(); available > 0; available = stretcher.available()) {
        const size_t want = static_cast<size_t>(available) < kChunk ? static_cast<size_t>(available) : kChunk;
        const size_t got = stretcher.retrieve(channels, want);
        if (got == 0) break;
        size_t from = 0;
        if (skip > 0) {
            from = static_cast<int64_t>(got) < skip ? got : static_cast<size_t>(skip);
            skip -= static_cast<int64_t>(from);
        }
        if (!downsampler) {
            Emit(out + from, got - from);
            continue;
        }
        low.clear();
        downsampler->Push(out + from, got - from, low);
        Emit(low.data(), low.size());
    }
}

void StudioRun::Emit(const float* values, size_t count) {
    if (static_cast<int64_t>(count) > segmentLeft) count = static_cast<size_t>(segmentLeft);
    for (size_t from = 0; from < count;) {
        const uint32_t n = count - from < kChunk ? static_cast<uint32_t>(count - from) : kChunk;
        float scaled[kChunk];
        for (uint32_t i = 0; i < n; ++i) scaled[i] = values[from + i] * 32768.0f;
        Write(scaled, n);
        from += n;
    }
}

void StudioRun::Write(float* values, uint32_t count) {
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
    if (count == 0 || end == ConversionEnd::WriteFailed) return;
    encoder.Encode(values, count, bytes);
    const size_t taken = std::fwrite(bytes, request.bytesPerSample, count, files.target);
    written += static_cast<uint32_t>(taken * request.bytesPerSample);
    if (taken < count) end = ConversionEnd::WriteFailed;
}

bool StudioRun::StretchSegment(uint32_t start, uint32_t endSample) {
    stretcher.reset();
    stretcher.setTimeRatio(factor);
    stretcher.setExpectedInputDuration(pad + size_t{endSample - start} * up);
    // The pad's share of the output, and whatever delay the library reports
    // (none in offline mode, which compensates its own).
    skip = std::llround(static_cast<double>(pad) * factor) + static_cast<int64_t>(stretcher.getStartDelay());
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
    attackHold = static_cast<uint32_t>(request.sampleRate) / 250;
    uint32_t length = 2 * attackHold;
    if (length > kMaxAttack) length = kMaxAttack;
    if (length > endSample - start) length = endSample - start;
    if (attackHold > length) attackHold = length;
    attackLength = 0;
    if (SeekSource(start)) attackLength = files.ReadSamples(attack, length);
    if (!Feed(start, endSample - start, false)) return false;
    if (!Feed(start, endSample - start, true)) return false;
    // Whatever the stretcher fell short of the exact length is silence.
    while (segmentLeft > 0 && end == ConversionEnd::Finished) {
        const uint32_t n = segmentLeft < kChunk ? static_cast<uint32_t>(segmentLeft) : kChunk;
        for (uint32_t i = 0; i < n; ++i) out[i] = 0.0f;
        Write(out, n);
    }
    return end == ConversionEnd::Finished;
}

void StudioRun::Convert() {
    if (!FindCuts()) return;
    uint32_t start = 0;
    for (uint32_t cut : cuts) {
        if (cut > start && !StretchSegment(start, cut)) return;
        start = cut;
    }
    workDone = workTotal;
    char text[32];
    FormatLeft(text, 0);
    progress.SetProgressText(text);
}

ConversionResult StudioRun::Close() {
    progress.CloseProgressWindow();
    files.CloseSource();
    // Bytes still buffered when the disk refused them never reached the file.
    const int64_t held = files.CloseTarget();
    if (held >= 0 && held < written) {
        written = static_cast<uint32_t>(held / request.bytesPerSample * request.bytesPerSample);
        end = ConversionEnd::WriteFailed;
    }
    ConversionResult result;
    result.ran = true;
    result.writtenBytes = written;
    result.end = end;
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

ConversionResult StretchWithLibrary(const ConversionRequest& request, ProgressWindow& progress) {
    if (request.bytesPerSample != 1 && request.bytesPerSample != 2) return {};
    const double factor = StretchFactor(request.semitones);
    if (request.sampleRate <= 0 || !(factor > 0.0) || !std::isfinite(factor)) return {};
    // The library may throw (it allocates as it goes); nothing of that escapes.
    std::unique_ptr<Stretcher> stretcher;
    uint32_t pad = 0;
    const uint32_t up = WorkingRateMultiple(request.sampleRate);
    const size_t workingRate = static_cast<size_t>(request.sampleRate) * up;
    try {
        // Offline mode takes care of its own delay, so it reports no start pad;
        // the real-time figure says how much silence lets the first attack through.
        const Stretcher probe(workingRate, 1,
                              Stretcher::OptionProcessRealTime | Stretcher::OptionEngineFiner | Stretcher::OptionThreadingNever,
                              factor, 1.0);
        pad = static_cast<uint32_t>(2 * probe.getPreferredStartPad());
        stretcher = std::make_unique<Stretcher>(workingRate, 1, kOptions, factor, 1.0);
        stretcher->setMaxProcessSize(kChunk);
    } catch (...) {
        return {};
    }
    std::unique_ptr<StudioRun> run;
    try {
        run = std::make_unique<StudioRun>(request, progress, *stretcher, up, pad);
    } catch (...) {
        return {};
    }
    if (!run->Open()) return {};
    try {
        run->Convert();
    } catch (...) {
        run->Abandon();
    }
    return run->Close();
}

}  // namespace

ConversionResult RunStudioConversion(const ConversionRequest& request, ProgressWindow& progress) {
    const ConversionResult result = StretchWithLibrary(request, progress);
    // The library's buffers are large and freed by now: hand their pages back,
    // so that a long session of conversions does not keep growing.
    malloc_trim(0);
    return result;
}

}  // namespace conversion
