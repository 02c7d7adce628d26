// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_job.h"

#include <cstdio>

#include "conversion/engine_objects.h"
#include "conversion/worker_pool.h"
#include "conversion/studio_engine.h"
#include "conversion/studio_relay.h"

namespace conversion {

namespace {

constexpr uint32_t kSpaceMargin = 1000000;

void FormatLeft(char (&text)[32], int32_t done) {
    std::snprintf(text, sizeof text, "%ld %% left!", static_cast<long>(100 - done));
}

// Blocks that lie one after another in the pipeline's memory, written to
// the converted file in one call when the next does not follow them, when
// the progress moves and at the end.
class PendingWrite {
public:
    explicit PendingWrite(uint32_t bytesPerSample) : bytesPerSample_(bytesPerSample) {}
    // Whether a block at `bytes` lies right after the ones held (or none are).
    bool Follows(const uint8_t* bytes) const { return count_ == 0 || bytes == start_ + count_ * bytesPerSample_; }
    void Add(const uint8_t* bytes, uint32_t count) {
        if (count_ == 0) start_ = bytes;
        count_ += count;
    }
    uint32_t Bytes() const { return count_ * bytesPerSample_; }
    // Adds the bytes the file took to `written`; false when it refused some.
    bool Write(uint32_t& written) {
        if (count_ == 0) return true;
        const uint32_t taken = getSend.WriteEncoded(start_, count_);
        written += taken * bytesPerSample_;
        const bool whole = taken == count_;
        count_ = 0;
        blockPipeline.Release();
        return whole;
    }

private:
    const uint32_t bytesPerSample_;
    const uint8_t* start_ = nullptr;
    uint32_t count_ = 0;
};

// The block loop: the pipeline gives each converted block in order, and the
// job writes it, shows the progress and decides whether to go on.
ConversionResult RunBlocks(const ConversionRequest& request, uint32_t blockCount, ProgressWindow& progress) {
    ConversionResult result;
    result.ran = true;
    uint32_t& written = result.writtenBytes;
    int32_t progressCounter = 1;
    int32_t shownDone = static_cast<int32_t>(100 * progressCounter / static_cast<int64_t>(blockCount));
    PendingWrite pending(request.bytesPerSample);

    blockPipeline.Begin(request.processingCode <= 4, request.blockSize);
    for (;;) {
        // A block that would be all padding is not processed.
        const uint8_t* out = nullptr;
        uint32_t count = 0;
        bool more = false;
        if (!blockPipeline.Next(out, count, more)) {
            result.end = ConversionEnd::Finished;
            break;
        }

        // A refused write ends the run after the blocks it held; only accepted bytes count.
        bool writeFailed = !pending.Follows(out) && !pending.Write(written);
        if (!writeFailed) pending.Add(out, count);

        ++progressCounter;
        const int32_t done = static_cast<int32_t>(100 * static_cast<int64_t>(progressCounter) / blockCount);
        if (done != shownDone && !writeFailed) {
            shownDone = done;
            char text[32];
            FormatLeft(text, done);
            // What the stream holds reaches the file before the events run
            // (the end of a run waits for its megabyte to be whole).
            if (!pending.Write(written) || !getSend.FlushStream()) writeFailed = true;
            progress.SetProgressText(text);
        }

        const bool cancelled = progress.Cancelled();
        const bool noSpace = written + pending.Bytes() + kSpaceMargin > request.freeDiskBytes;
        if (cancelled || noSpace || writeFailed || !more) {
            // A stop on the last block still leaves the whole passage converted.
            if (!writeFailed && !pending.Write(written)) writeFailed = true;
            result.end = writeFailed ? ConversionEnd::WriteFailed
                       : !more       ? ConversionEnd::Finished
                       : cancelled   ? ConversionEnd::Cancelled
                                     : ConversionEnd::OutOfSpace;
            break;
        }
    }
    if (result.end == ConversionEnd::Finished && !pending.Write(written)) result.end = ConversionEnd::WriteFailed;
    blockPipeline.End();
    return result;
}

}  // namespace

void SelectConversionParameters(ConversionRequest& request, const StretchTable& table,
                                const FftSizeRow (&fftSizes)[4], int16_t rateIndex, int16_t bitsIndex,
                                int16_t slowDownIndex, int16_t fftSizeIndex) {
    const StretchRateGroup& rate = table.rates[rateIndex];
    const StretchEntry& entry = rate.widths[bitsIndex].steps[slowDownIndex];
    request.processingCode = entry.code;
    request.semitones = entry.semitones;
    request.sampleRate = rate.sampleRate;
    request.blockSize = static_cast<uint32_t>(fftSizes[fftSizeIndex].value);
}

void SetConversionThreads(unsigned threads) {
    blockPipeline.SetThreads(threads == 0 ? AvailableProcessors() : threads);
    SetStudioHelpers(blockPipeline.Threads() - 1);
}

unsigned ConversionThreads() { return blockPipeline.Threads(); }

ConversionResult RunConversionJob(const ConversionRequest& request, ProgressWindow& progress) {
    return request.engine == ConversionEngine::Classic ? RunClassicConversion(request, progress)
                                                       : RunStudioConversion(request, progress);
}

ConversionResult RunClassicConversion(const ConversionRequest& request, ProgressWindow& progress) {
    const uint32_t n = request.blockSize;
    const int32_t code = request.processingCode;
    const uint16_t bytesPerSample = request.bytesPerSample;

    if (code <= 4) {
        fftShifter.SetBlockSize(n);
        fftShifter.SetMode(code, request.sampleRate);
    } else {
        cFourier.SetBlockSize(n);
        cFourier.SetMode(code, request.sampleRate);
    }
    pitchShift.SetShift(request.semitones);
    if (!blockPipeline.Fits(n)) return {};

    const bool opened = request.recordingInsideFile
        ? getSend.OpenSourceAt(request.recordingPath, request.recordingOffset, request.recordedBytes)
        : getSend.OpenSource(request.recordingPath);
    if (!opened) return {};
    getSend.SetSourceSampleBytes(bytesPerSample);
    if (request.convertedFile != platform::files::kInvalidFile
            ? !getSend.OpenTargetAt(request.convertedFile, request.convertedOffset)
            : !getSend.OpenTarget(request.convertedPath)) {
        getSend.CloseSource();
        return {};
    }
    getSend.SetTargetSampleBytes(bytesPerSample);

    const uint32_t blockCount = request.recordedBytes / bytesPerSample / n + 1;
    char text[32];
    FormatLeft(text, static_cast<int32_t>(100 * 1 / static_cast<int64_t>(blockCount)));
    progress.OpenProgressWindow(text);

    ConversionResult result = RunBlocks(request, blockCount, progress);
    // A read error ends the data early: the run is not a whole conversion.
    if (result.end == ConversionEnd::Finished && getSend.SourceFailed()) result.end = ConversionEnd::ReadFailed;

    progress.CloseProgressWindow();
    getSend.CloseSource();
    // Bytes still buffered when the disk refused them never reached the file.
    const int64_t held = getSend.CloseTarget();
    if (held >= 0 && held < result.writtenBytes) {
        result.writtenBytes = static_cast<uint32_t>(held / bytesPerSample * bytesPerSample);
        result.end = ConversionEnd::WriteFailed;
    }
    return result;
}

}  // namespace conversion
