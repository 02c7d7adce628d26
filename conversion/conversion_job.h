// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion job: turns the recording file into the converted file, block
// by block, while a progress window shows how much is left. It takes a plain
// request and returns a plain result; whoever calls it fills the one and keeps
// the other.
#include <atomic>
#include <cstdint>
#include <memory>

#include "conversion/engine_memory.h"
#include "conversion/progress_window.h"
#include "conversion/stretch_step.h"
#include "conversion/stretch_table.h"
#include "platform/files.h"

namespace conversion {

// Classic: the block loop of the spectral raise and the pitch stage, exact to
// its arithmetic. Studio: Rubber Band's R3 engine, which keeps the pitch.
enum class ConversionEngine : int16_t { Classic = 0, Studio = 1 };

struct ConversionRequest {
    ConversionEngine engine = ConversionEngine::Studio;
    StretchStep step = kFirstRunStep;  // the code and the shift below follow from it
    const char* recordingPath = "";  // headerless mono PCM, read
    const char* convertedPath = "";  // created, or emptied when it exists
    uint32_t recordedBytes = 0;      // the recording file's length
    int32_t processingCode = 0;      // 1 to 4: FFTSHIFTER, 5 to 7: CFOURIER
    float semitones = 0.0f;          // the pitch stage's shift; Studio stretches by 2^(-semitones/12)
    int32_t sampleRate = 0;
    uint32_t blockSize = 0;          // N
    uint16_t bytesPerSample = 0;     // 1 or 2, of both files
    uint32_t freeDiskBytes = 0;      // the run stops within 1000000 bytes of it

    // Samples that lie inside another file: recordedBytes of them from this
    // offset of the recording file, and nothing after them.
    bool recordingInsideFile = false;
    uint64_t recordingOffset = 0;
    // A converted file that is already open (the path is then not used): the
    // samples go from this offset on, and what lies before it stays.
    platform::files::FileHandle convertedFile = platform::files::kInvalidFile;
    uint64_t convertedOffset = 0;

    // For a reader that plays the converted file as it grows: the run stores
    // here how many of its bytes have reached the file, after each piece it
    // hands over (in order, so every byte below it is final).
    std::atomic<uint32_t>* writtenSoFar = nullptr;
};

// Why a run ended, for callers that must tell a whole conversion from a partial one.
// ReadFailed: the recording could not be read to its end (what was read is converted).
// Those that never ran (no window shown, nothing written): OpenFailed, a
// file could not be opened; OutOfMemory, the engine could not obtain its
// memory; SetupFailed, the request names what the engine cannot do (a block
// size, a sample width, a shift) or its library refused it.
enum class ConversionEnd {
    NotRun, Finished, Cancelled, OutOfSpace, WriteFailed, ReadFailed, OpenFailed, OutOfMemory, SetupFailed
};

struct ConversionResult {
    // False when the run never started (see ConversionEnd): nothing written.
    bool ran = false;
    uint32_t writtenBytes = 0;  // the converted file's length
    ConversionEnd end = ConversionEnd::NotRun;
    StretchStep step = kFirstRunStep;  // the request's
};

// Sets the step, and the processing code, shift, sample rate and block size
// that it and the three settings indexes select.
void SelectConversionParameters(ConversionRequest& request, const StretchTable& table,
                                const FftSizeRow (&fftSizes)[4], int16_t rateIndex, int16_t bitsIndex,
                                StretchStep step, int16_t fftSizeIndex);

class ClassicEngine;

// Both engines' state: Classic's processing objects, helper threads and
// buffers, obtained when it is made and when the threads change, and the
// number of helpers Studio runs share their segments with. Made once by
// whoever runs conversions and handed each run; one run at a time.
class ConversionEngines {
public:
    // One thread (the caller's) until SetThreads; see Ready.
    explicit ConversionEngines(const EngineMemory& memory = {});
    ~ConversionEngines();
    ConversionEngines(const ConversionEngines&) = delete;
    ConversionEngines& operator=(const ConversionEngines&) = delete;

    // False when the memory ran out: every run then ends OutOfMemory.
    bool Ready() const;
    // Threads that later runs share their work over, the caller's included
    // (the bytes are the same whatever the number): 0 for every processor
    // this process may use, else at most that many. Starts them and obtains
    // every buffer the runs use; call it at start-up, not during a run.
    // False (and not Ready) when the memory for them ran out.
    bool SetThreads(unsigned threads);
    unsigned Threads() const;

    // Runs the request's engine.
    ConversionResult Run(const ConversionRequest& request, ProgressWindow& progress);

    // Its processing objects, for tests that look into the stages.
    ClassicEngine& Classic() { return *classic_; }

private:
    std::unique_ptr<ClassicEngine> classic_;
    unsigned studioHelpers_ = 0;
};

ConversionResult RunConversionJob(ConversionEngines& engines, const ConversionRequest& request,
                                  ProgressWindow& progress);

// An engine set made at the first of these calls, for callers that hold
// none: tools and tests that want a run or two. The program's conversion
// service holds its own.
void SetConversionThreads(unsigned threads);
unsigned ConversionThreads();
ConversionResult RunConversionJob(const ConversionRequest& request, ProgressWindow& progress);

}  // namespace conversion
