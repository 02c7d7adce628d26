// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Classic engine: its processing objects, one of each, and the block
// loop that runs them. Made once, before any run: the pitch stage designs
// its filter then and the pipeline obtains its helpers and buffers, so a
// run allocates nothing.
#include "conversion/block_pipeline.h"
#include "conversion/cfourier.h"
#include "conversion/conversion_job.h"
#include "conversion/engine_memory.h"
#include "conversion/fftshifter.h"
#include "conversion/get_send.h"
#include "conversion/pitch_shift.h"

namespace conversion {

class ClassicEngine {
public:
    // One thread until SetThreads.
    explicit ClassicEngine(const EngineMemory& memory = {});
    ClassicEngine(const ClassicEngine&) = delete;
    ClassicEngine& operator=(const ClassicEngine&) = delete;

    // False when the filter or the buffers could not be obtained.
    bool Ready() const { return pitchShift.Designed() && blockPipeline.Threads() > 0; }
    // As ConversionEngines::SetThreads.
    bool SetThreads(unsigned threads) { return blockPipeline.SetThreads(threads); }
    unsigned Threads() const { return blockPipeline.Threads(); }

    ConversionResult Run(const ConversionRequest& request, ProgressWindow& progress);

    FFTSHIFTER fftShifter;
    CFOURIER cFourier;
    PITCHSHIFT pitchShift;
    GETSEND getSend;
    // Last, so that it stops its helpers before the objects they read go.
    BlockPipeline blockPipeline;

private:
    ConversionResult RunBlocks(const ConversionRequest& request, uint32_t blockCount, ProgressWindow& progress);
};

}  // namespace conversion
