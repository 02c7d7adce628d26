#include "conversion/convert_recording.h"

#include <cstdio>

#include "conversion/engine_objects.h"
#include "shell/progress_window.h"
#include "wave/wave_player.h"

namespace {

constexpr uint32_t kSpaceMargin = 1000000;

ConversionEnd lastEnd = ConversionEnd::NotRun;

void FormatLeft(char (&text)[32], int32_t done) {
    std::snprintf(text, sizeof text, "%ld %% left!", static_cast<long>(100 - done));
}

// The block loop, for either spectral processor.
template <class Processor>
uint32_t RunBlocks(Processor& processor, uint32_t n, uint32_t bytesPerSample, uint32_t blockCount,
                   const uint32_t& freeDiskBytes, platform::WindowHandle window) {
    uint32_t written = 0;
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
            lastEnd = ConversionEnd::Finished;
            return written;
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
            SetProgressText(window, text);
        }

        const bool cancelled = progressCancelled;
        const bool noSpace = written + kSpaceMargin > freeDiskBytes;
        if (cancelled || noSpace || writeFailed || !more) {
            // A stop on the last block still leaves the whole passage converted.
            lastEnd = writeFailed ? ConversionEnd::WriteFailed
                    : !more       ? ConversionEnd::Finished
                    : cancelled   ? ConversionEnd::Cancelled
                                  : ConversionEnd::OutOfSpace;
            return written;
        }
    }
}

}  // namespace

ConversionEnd LastConversionEnd() { return lastEnd; }

int32_t ConvertRecording(WavePlayer& player) {
    lastEnd = ConversionEnd::NotRun;
    const uint32_t n = static_cast<uint32_t>(player.fftSizes[player.fftSizeIndex].value);
    const StretchRateGroup& rate = player.stretchTable.rates[player.rateIndex];
    const StretchEntry& entry = rate.widths[player.bitsIndex].steps[player.slowDownIndex];
    const int32_t code = entry.code;
    const float semitones = entry.semitones;
    const int32_t sampleRate = rate.sampleRate;
    const uint16_t bytesPerSample = player.format->blockAlign;

    if (code <= 4) {
        fftShifter.SetBlockSize(n);
        fftShifter.SetMode(code, sampleRate);
    } else {
        cFourier.SetBlockSize(n);
        cFourier.SetMode(code, sampleRate);
    }
    pitchShift.SetShift(semitones);

    if (!getSend.OpenSource(player.files[0].path)) return 0;
    getSend.SetSourceSampleBytes(bytesPerSample);
    if (!getSend.OpenTarget(player.files[1].path)) {
        getSend.CloseSource();
        return 0;
    }
    getSend.SetTargetSampleBytes(bytesPerSample);

    const uint32_t blockCount = player.files[0].length / bytesPerSample / n + 1;
    char text[32];
    FormatLeft(text, static_cast<int32_t>(100 * 1 / static_cast<int64_t>(blockCount)));
    platform::WindowHandle window = OpenProgressWindow(text);

    uint32_t written = code <= 4
        ? RunBlocks(fftShifter, n, bytesPerSample, blockCount, player.freeDiskBytes, window)
        : RunBlocks(cFourier, n, bytesPerSample, blockCount, player.freeDiskBytes, window);

    CloseProgressWindow(window);
    getSend.CloseSource();
    // Bytes still buffered when the disk refused them never reached the file.
    const int64_t held = getSend.CloseTarget();
    if (held >= 0 && held < written) {
        written = static_cast<uint32_t>(held / bytesPerSample * bytesPerSample);
        lastEnd = ConversionEnd::WriteFailed;
    }

    player.files[1].length = written;
    player.freeDiskBytes -= written;
    return 1;
}
