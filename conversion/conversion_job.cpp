// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversion_job.h"

#include <new>

#include "conversion/classic_engine.h"
#include "conversion/studio_engine.h"
#include "conversion/worker_pool.h"

namespace conversion {

// Fills a request from the stretch table and sends each run to the Classic engine, whose objects
// are kept between runs, or to Studio, which gets only a helper count. Callers bring their own
// engine set or use the last three functions, which share one set across the process. The thread
// count is set before a run, because both engines take their share from it.
void SelectConversionParameters(ConversionRequest& request, const StretchTable& table,
                                const FftSizeRow (&fftSizes)[4], int16_t rateIndex, int16_t bitsIndex,
                                StretchStep step, int16_t fftSizeIndex) {
    const StretchRateGroup& rate = table.rates[rateIndex];
    const StretchEntry& entry = rate.widths[bitsIndex].steps[StepIndex(step)];
    request.step = step;
    request.processingCode = entry.code;
    request.semitones = StepSemitones(table, step, rateIndex, bitsIndex);
    request.sampleRate = rate.sampleRate;
    request.blockSize = static_cast<uint32_t>(fftSizes[fftSizeIndex].value);
}

// A failed allocation leaves classic_ null instead of throwing, and Ready, SetThreads, Threads and
// Run test for that.
ConversionEngines::ConversionEngines(const EngineMemory& memory)
    : classic_(new (std::nothrow) ClassicEngine(memory)) {}

// Defined here because deleting through the unique_ptr needs the whole ClassicEngine type, which
// the header only declares.
ConversionEngines::~ConversionEngines() = default;

bool ConversionEngines::Ready() const { return classic_ && classic_->Ready(); }

bool ConversionEngines::SetThreads(unsigned threads) {
    if (!classic_) return false;
    const bool obtained = classic_->SetThreads(threads == 0 ? AvailableProcessors() : threads);
    // The caller's thread counts in the total, so 4 threads leave Studio 3 helpers; a failure
    // leaves it none.
    studioHelpers_ = obtained ? classic_->Threads() - 1 : 0;
    return obtained;
}

unsigned ConversionEngines::Threads() const { return classic_ ? classic_->Threads() : 0; }

ConversionResult ConversionEngines::Run(const ConversionRequest& request, ProgressWindow& progress) {
    ConversionResult result;
    // This branch does not touch classic_, so a null one ends only Classic runs.
    if (request.engine == ConversionEngine::Studio) {
        result = RunStudioConversion(request, progress, studioHelpers_);
    } else if (classic_) {
        result = classic_->Run(request, progress);
    } else {
        result.end = ConversionEnd::OutOfMemory;
    }
    // Set after either engine returns, so a run that failed to start also reports its step.
    result.step = request.step;
    return result;
}

ConversionResult RunConversionJob(ConversionEngines& engines, const ConversionRequest& request,
                                  ProgressWindow& progress) {
    return engines.Run(request, progress);
}

namespace {

// Made at its first use, so nothing depends on the order of what is built before main.
ConversionEngines& ProcessEngines() {
    static ConversionEngines engines;
    return engines;
}

}  // namespace

void SetConversionThreads(unsigned threads) { ProcessEngines().SetThreads(threads); }

unsigned ConversionThreads() { return ProcessEngines().Threads(); }

ConversionResult RunConversionJob(const ConversionRequest& request, ProgressWindow& progress) {
    return ProcessEngines().Run(request, progress);
}

}  // namespace conversion
