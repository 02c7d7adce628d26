// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion job: turns the recording file into the converted file, block
// by block, while a progress window shows how much is left. It takes a plain
// request and returns a plain result; whoever calls it fills the one and keeps
// the other.
#include <cstdint>

#include "conversion/progress_window.h"
#include "platform/files.h"
#include "conversion/stretch_table.h"

namespace conversion {

// Classic: the block loop of the spectral raise and the pitch stage, exact to
// its arithmetic. Studio: Rubber Band's R3 engine, which keeps the pitch.
enum class ConversionEngine : int16_t { Classic = 0, Studio = 1 };

struct ConversionRequest {
    ConversionEngine engine = ConversionEngine::Studio;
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
};

// Why a run ended, for callers that must tell a whole conversion from a partial one.
// ReadFailed: the recording could not be read to its end (what was read is converted).
enum class ConversionEnd { NotRun, Finished, Cancelled, OutOfSpace, WriteFailed, ReadFailed };

struct ConversionResult {
    // False when a file cannot be opened: no window was shown, nothing written.
    bool ran = false;
    uint32_t writtenBytes = 0;  // the converted file's length
    ConversionEnd end = ConversionEnd::NotRun;
};

// Sets the processing code, shift, sample rate and block size that the four
// settings indexes select.
void SelectConversionParameters(ConversionRequest& request, const StretchTable& table,
                                const FftSizeRow (&fftSizes)[4], int16_t rateIndex, int16_t bitsIndex,
                                int16_t slowDownIndex, int16_t fftSizeIndex);

// Runs the request's engine.
ConversionResult RunConversionJob(const ConversionRequest& request, ProgressWindow& progress);
// The Classic engine's block loop.
ConversionResult RunClassicConversion(const ConversionRequest& request, ProgressWindow& progress);

// Threads that later runs share their work over, the caller's included (the
// bytes are the same whatever the number): 0 for every processor this
// process may use, else at most that many. Starts them and obtains every
// buffer the runs use; call it at start-up, not during a run.
void SetConversionThreads(unsigned threads);
unsigned ConversionThreads();

}  // namespace conversion
