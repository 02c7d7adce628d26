// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/classic_engine.h"

#include "conversion/run_rules.h"

namespace conversion {

namespace {

// Blocks that lie one after another in the pipeline's memory, written to
// the converted file in one call when the next does not follow them, when
// the progress moves and at the end.
class PendingWrite {
public:
    PendingWrite(GETSEND& files, BlockPipeline& pipeline, uint32_t bytesPerSample)
        : files_(files), pipeline_(pipeline), bytesPerSample_(bytesPerSample) {}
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
        const uint32_t taken = files_.WriteEncoded(start_, count_);
        written += taken * bytesPerSample_;
        const bool whole = taken == count_;
        count_ = 0;
        pipeline_.Release();
        return whole;
    }

private:
    GETSEND& files_;
    BlockPipeline& pipeline_;
    const uint32_t bytesPerSample_;
    const uint8_t* start_ = nullptr;
    uint32_t count_ = 0;
};

bool PowerOfTwo(uint32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

ConversionResult NotRun(ConversionEnd why) {
    ConversionResult result;
    result.end = why;
    return result;
}

}  // namespace

ClassicEngine::ClassicEngine(const EngineMemory& memory)
    : pitchShift(memory), blockPipeline(fftShifter, cFourier, pitchShift, getSend, memory) {
    if (pitchShift.Designed()) blockPipeline.SetThreads(1);
}

// The block loop: the pipeline gives each converted block in order, and the
// job writes it, shows the progress and decides whether to go on.
ConversionResult ClassicEngine::RunBlocks(const ConversionRequest& request, uint32_t blockCount,
                                          ProgressWindow& progress) {
    ConversionResult result;
    result.ran = true;
    uint32_t& written = result.writtenBytes;
    uint64_t progressCounter = 1;
    ProgressText shown;
    shown.Show(progressCounter, blockCount);
    PendingWrite pending(getSend, blockPipeline, request.bytesPerSample);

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
        if (!writeFailed && shown.Show(progressCounter, blockCount)) {
            // What the stream holds reaches the file before the events run
            // (the end of a run waits for its megabyte to be whole).
            // Played as it grows: what is carried goes too, so the reader
            // is never more than a step behind.
            const bool watched = request.writtenSoFar != nullptr;
            if (!pending.Write(written) || !(watched ? getSend.FlushTarget() : getSend.FlushStream()))
                writeFailed = true;
            getSend.ReportWritten();
            progress.SetProgressText(shown.text);
        }

        const ConversionEnd stop = StopAfterStep(progress, uint64_t{written} + pending.Bytes(), request.freeDiskBytes);
        if (stop != ConversionEnd::Finished || writeFailed || !more) {
            // A stop on the last block still leaves the whole passage converted.
            if (!writeFailed && !pending.Write(written)) writeFailed = true;
            result.end = writeFailed ? ConversionEnd::WriteFailed : !more ? ConversionEnd::Finished : stop;
            break;
        }
    }
    if (result.end == ConversionEnd::Finished && !pending.Write(written)) result.end = ConversionEnd::WriteFailed;
    blockPipeline.End();
    return result;
}

ConversionResult ClassicEngine::Run(const ConversionRequest& request, ProgressWindow& progress) {
    if (!Ready()) return NotRun(ConversionEnd::OutOfMemory);
    const uint32_t n = request.blockSize;
    const int32_t code = request.processingCode;
    const uint16_t bytesPerSample = request.bytesPerSample;
    if (!PowerOfTwo(n) || n > static_cast<uint32_t>(kMaxBlockSize) || code < 1 || code > 7 ||
        (bytesPerSample != 1 && bytesPerSample != 2) || request.sampleRate <= 0)
        return NotRun(ConversionEnd::SetupFailed);

    if (code <= 4) {
        fftShifter.SetBlockSize(n);
        fftShifter.SetMode(code, request.sampleRate);
    } else {
        cFourier.SetBlockSize(n);
        cFourier.SetMode(code, request.sampleRate);
    }
    pitchShift.SetShift(request.semitones);
    if (!blockPipeline.Fits(n)) return NotRun(ConversionEnd::SetupFailed);

    const bool opened = request.recordingInsideFile
        ? getSend.OpenSourceAt(request.recordingPath, request.recordingOffset, request.recordedBytes)
        : getSend.OpenSource(request.recordingPath);
    if (!opened) return NotRun(ConversionEnd::OpenFailed);
    getSend.SetSourceSampleBytes(bytesPerSample);
    if (request.convertedFile != platform::files::kInvalidFile
            ? !getSend.OpenTargetAt(request.convertedFile, request.convertedOffset)
            : !getSend.OpenTarget(request.convertedPath)) {
        getSend.CloseSource();
        return NotRun(ConversionEnd::OpenFailed);
    }
    getSend.SetTargetSampleBytes(bytesPerSample);
    getSend.ReportWrittenTo(request.writtenSoFar);

    const uint32_t blockCount = request.recordedBytes / bytesPerSample / n + 1;
    ProgressText opening;
    opening.Show(1, blockCount);
    progress.OpenProgressWindow(opening.text);

    ConversionResult result = RunBlocks(request, blockCount, progress);
    // A read error ends the data early: the run is not a whole conversion.
    if (result.end == ConversionEnd::Finished && getSend.SourceFailed()) result.end = ConversionEnd::ReadFailed;

    progress.CloseProgressWindow();
    getSend.CloseSource();
    SettleStoredLength(getSend.CloseTarget(), bytesPerSample, result);
    return result;
}

}  // namespace conversion
