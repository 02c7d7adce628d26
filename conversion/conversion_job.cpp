#include "conversion/conversion_job.h"

#include <cstdio>

#include "conversion/engine_objects.h"

namespace conversion {

namespace {

constexpr uint32_t kSpaceMargin = 1000000;

void FormatLeft(char (&text)[32], int32_t done) {
    std::snprintf(text, sizeof text, "%ld %% left!", static_cast<long>(100 - done));
}

// The block loop, for either spectral processor.
template <class Processor>
ConversionResult RunBlocks(Processor& processor, const ConversionRequest& request, uint32_t blockCount,
                           ProgressWindow& progress) {
    const uint32_t n = request.blockSize;
    const uint32_t bytesPerSample = request.bytesPerSample;
    ConversionResult result;
    result.ran = true;
    uint32_t& written = result.writtenBytes;
    bool more = true;
    int32_t progressCounter = 1;
    int32_t shownDone = static_cast<int32_t>(100 * progressCounter / static_cast<int64_t>(blockCount));

    for (;;) {
        // Fill: what the recording still has, then zeros. A block that would
        // be all padding is not processed.
        float block[kMaxBlockSize];
        uint32_t got = 0;
        if (more) {
            got = getSend.ReadSamples(block, n);
            more = got == n;
        }
        if (got == 0) {
            result.end = ConversionEnd::Finished;
            return result;
        }
        for (uint32_t i = 0; i < got; ++i) processor.Push(block[i]);
        for (uint32_t i = got; i < n; ++i) processor.Push(0.0f);

        processor.Process();

        // Drain: the padding's share is popped but never reaches the pitch stage.
        // Only the last block is padded, so what goes on is what was read.
        processor.PopBlock(block, n);

        // A refused write ends the run after this block; only accepted bytes count.
        bool writeFailed = false;
        pitchShift.Feed(block, got, [&](const float* out, uint32_t count) {
            if (writeFailed) return;
            const uint32_t taken = getSend.WriteSamples(out, count);
            written += taken * bytesPerSample;
            writeFailed = taken < count;
        });

        ++progressCounter;
        const int32_t done = static_cast<int32_t>(100 * static_cast<int64_t>(progressCounter) / blockCount);
        if (done != shownDone) {
            shownDone = done;
            char text[32];
            FormatLeft(text, done);
            progress.SetProgressText(text);
        }

        const bool cancelled = progress.Cancelled();
        const bool noSpace = written + kSpaceMargin > request.freeDiskBytes;
        if (cancelled || noSpace || writeFailed || !more) {
            // A stop on the last block still leaves the whole passage converted.
            result.end = writeFailed ? ConversionEnd::WriteFailed
                       : !more       ? ConversionEnd::Finished
                       : cancelled   ? ConversionEnd::Cancelled
                                     : ConversionEnd::OutOfSpace;
            return result;
        }
    }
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

ConversionResult RunConversionJob(const ConversionRequest& request, ProgressWindow& progress) {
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

    if (!getSend.OpenSource(request.recordingPath)) return {};
    getSend.SetSourceSampleBytes(bytesPerSample);
    if (!getSend.OpenTarget(request.convertedPath)) {
        getSend.CloseSource();
        return {};
    }
    getSend.SetTargetSampleBytes(bytesPerSample);

    const uint32_t blockCount = request.recordedBytes / bytesPerSample / n + 1;
    char text[32];
    FormatLeft(text, static_cast<int32_t>(100 * 1 / static_cast<int64_t>(blockCount)));
    progress.OpenProgressWindow(text);

    ConversionResult result = code <= 4 ? RunBlocks(fftShifter, request, blockCount, progress)
                                        : RunBlocks(cFourier, request, blockCount, progress);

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
