// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/block_pipeline.h"

#include <algorithm>

#include "conversion/engine_objects.h"

namespace conversion {

struct BlockPipeline::Slot {
    uint64_t sequence = 0;
    uint32_t blocks = 0;
    uint32_t samples = 0;  // read, so also the pitch stage's inputs
    float startPhase = 0.0f;
    bool spectralDone = false;
    std::atomic<bool> done{false};  // read without the lock by the job's thread
    uint32_t blockOutputs[kMaxPieceBlocks];  // outputs up to the end of each block
    float blockPhase[kMaxPieceBlocks];       // the phase after each block
    float input[kPieceSamples];              // the samples read, then zeros to the end of the block
    // The pitch stage's inputs: the last T - 1 before the piece, then the
    // spectral stage's output for it.
    float line[PITCHSHIFT::kHistorySize + kPieceSamples];
    float outputs[kPieceOutputs];
};

// Each thread's own processors (copies of the configured ones) and scratch.
struct BlockPipeline::Participant {
    FFTSHIFTER shifter;
    CFOURIER fourier;
    PITCHSHIFT::Work work;
};

BlockPipeline::BlockPipeline() = default;

BlockPipeline::~BlockPipeline() { pool_.Stop(); }

void BlockPipeline::SetThreads(unsigned threads) {
    const unsigned most = std::min(AvailableProcessors(), 64u);
    threads = std::clamp(threads, 1u, most);
    if (threads == threads_) return;
    pool_.Stop();
    Reserve(threads);
    pool_.Start(threads - 1);
}

void BlockPipeline::Reserve(unsigned threads) {
    threads_ = threads;
    // Enough pieces in hand to keep every thread busy while the job's own
    // thread writes, and two for the one being written and the next.
    slotCount_ = threads + 3;
    slots_.reset(new Slot[slotCount_]);
    participants_.reset(new Participant[threads]);
}

BlockPipeline::Slot& BlockPipeline::At(uint64_t sequence) { return slots_[sequence % slotCount_]; }

uint32_t BlockPipeline::PieceBlocks(uint32_t blockSize) const {
    if (!(pitchShift.step >= PITCHSHIFT::kSmallestRenderedStep) || blockSize == 0) return 0;
    const uint32_t perInput = pitchShift.MostOutputsPerInput();
    uint32_t blocks = std::min(kPieceSamples / blockSize, kMaxPieceBlocks);
    while (blocks > 0 && blocks * blockSize * perInput > kPieceOutputs) --blocks;
    return blocks;
}

bool BlockPipeline::Fits(uint32_t blockSize) const { return PieceBlocks(blockSize) > 0; }

void BlockPipeline::Begin(bool shifter, uint32_t blockSize) {
    // A run before anyone chose the threads: one, obtained now.
    if (threads_ == 0) Reserve(1);
    const unsigned helpers = std::min(pool_.Helpers(), threads_ - 1);
    for (unsigned p = 0; p <= helpers; ++p) {
        if (shifter) participants_[p].shifter = fftShifter;
        else participants_[p].fourier = cFourier;
    }
    shifter_ = shifter;
    blockSize_ = blockSize;
    pieceBlocks_ = PieceBlocks(blockSize);
    endOfData_ = false;
    phaseAhead_ = pitchShift.position;
    filled_ = claimed_ = current_ = 0;
    busy_ = 0;
    nextBlock_ = 0;
    gaveAny_ = false;
    abandon_ = false;
    finished_ = false;
    launched_ = helpers;
    if (helpers > 0) pool_.Launch(HelperTask, this);
}

void BlockPipeline::HelperTask(void* self, unsigned helper) {
    auto* pipeline = static_cast<BlockPipeline*>(self);
    std::unique_lock<std::mutex> lock(pipeline->mutex_);
    pipeline->Work(helper, lock);
}

void BlockPipeline::Work(unsigned participant, std::unique_lock<std::mutex>& lock) {
    while (!finished_) {
        if (Slot* slot = Claimable()) RunPiece(*slot, participants_[participant], lock);
        else work_.wait(lock);
    }
}

BlockPipeline::Slot* BlockPipeline::Claimable() {
    if (abandon_ || claimed_ >= filled_) return nullptr;
    Slot& slot = At(claimed_);
    ++claimed_;
    ++busy_;
    return &slot;
}

template <class Processor>
void BlockPipeline::RunSpectral(Processor& processor, Slot& slot) {
    const uint32_t n = blockSize_;
    float* line = slot.line + (pitchShift.tapsPerPhase - 1);
    for (uint32_t b = 0; b < slot.blocks; ++b) {
        if (abandon_.load(std::memory_order_relaxed)) return;
        const float* in = slot.input + b * n;
        for (uint32_t i = 0; i < n; ++i) processor.Push(in[i]);
        processor.Process();
        // The padding's share is popped but never reaches the pitch stage.
        processor.PopBlock(line + b * n, std::min(n, slot.samples - b * n));
    }
}

void BlockPipeline::RunPiece(Slot& slot, Participant& who, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    if (shifter_) RunSpectral(who.shifter, slot);
    else RunSpectral(who.fourier, slot);
    lock.lock();
    slot.spectralDone = true;
    spectral_.notify_all();

    const int32_t keep = pitchShift.tapsPerPhase - 1;
    if (slot.sequence > 0) {
        // The inputs just before this piece are the end of the previous one.
        const Slot& previous = At(slot.sequence - 1);
        spectral_.wait(lock, [&] { return previous.spectralDone || abandon_; });
        if (!abandon_) std::copy_n(previous.line + previous.samples, keep, slot.line);
    }
    if (!abandon_) {
        lock.unlock();
        float phase = slot.startPhase;
        pitchShift.Render(slot.line, slot.samples, phase, slot.outputs, who.work);
        lock.lock();
    }
    slot.done.store(true, std::memory_order_release);
    --busy_;
    done_.notify_one();
}

bool BlockPipeline::FillAhead(std::unique_lock<std::mutex>& lock) {
    bool any = false;
    const uint32_t n = blockSize_;
    const int32_t keep = pitchShift.tapsPerPhase - 1;
    while (!endOfData_) {
        const uint64_t sequence = filled_;
        if (sequence >= slotCount_) {
            // The slot's last piece must be written, and the piece after it
            // must have taken its last inputs.
            const uint64_t old = sequence - slotCount_;
            if (!(old + 1 < current_ || (old + 1 == current_ && At(current_).done))) break;
        }
        Slot& slot = At(sequence);
        lock.unlock();
        const uint32_t want = pieceBlocks_ * n;
        const uint32_t got = getSend.ReadSamples(slot.input, want);
        lock.lock();
        if (got < want) endOfData_ = true;
        if (got == 0) break;

        slot.sequence = sequence;
        slot.samples = got;
        slot.blocks = (got + n - 1) / n;
        std::fill(slot.input + got, slot.input + slot.blocks * n, 0.0f);
        slot.startPhase = phaseAhead_;
        uint32_t outputs = 0;
        for (uint32_t b = 0; b < slot.blocks; ++b) {
            uint32_t more = 0;
            phaseAhead_ = pitchShift.Advance(phaseAhead_, std::min(n, got - b * n), more);
            outputs += more;
            slot.blockOutputs[b] = outputs;
            slot.blockPhase[b] = phaseAhead_;
        }
        if (sequence == 0) std::copy_n(pitchShift.history, keep, slot.line);
        slot.spectralDone = false;
        slot.done.store(false, std::memory_order_relaxed);
        filled_ = sequence + 1;
        any = true;
        work_.notify_one();
    }
    return any;
}

bool BlockPipeline::Next(const float*& outputs, uint32_t& count, bool& more) {
    // Within a finished piece the blocks are handed out without the lock: only
    // this thread moves through them.
    if (current_ < filled_) {
        Slot& slot = At(current_);
        if (nextBlock_ < slot.blocks && slot.done.load(std::memory_order_acquire)) return Give(slot, outputs, count, more);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        FillAhead(lock);
        if (current_ >= filled_) {
            if (endOfData_) return false;
            continue;
        }
        Slot& slot = At(current_);
        if (nextBlock_ >= slot.blocks) {
            ++current_;
            nextBlock_ = 0;
            continue;
        }
        while (!slot.done) {
            // Rather than wait, take a piece of the work.
            if (Slot* other = Claimable()) RunPiece(*other, participants_[0], lock);
            else if (!slot.done) done_.wait(lock);
            FillAhead(lock);
        }
        return Give(slot, outputs, count, more);
    }
}

bool BlockPipeline::Give(const Slot& slot, const float*& outputs, uint32_t& count, bool& more) {
    const uint32_t b = nextBlock_++;
    const uint32_t first = b == 0 ? 0 : slot.blockOutputs[b - 1];
    outputs = slot.outputs + first;
    count = slot.blockOutputs[b] - first;
    more = (b + 1) * blockSize_ <= slot.samples;
    gaveAny_ = true;
    gavePiece_ = current_;
    gaveBlock_ = b;
    return true;
}

void BlockPipeline::End() {
    std::unique_lock<std::mutex> lock(mutex_);
    abandon_ = true;
    spectral_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
    finished_ = true;
    work_.notify_all();
    lock.unlock();
    if (launched_ > 0) pool_.Join();

    if (!gaveAny_) return;
    // Where the last block given ended: the stage's state after feeding it.
    const Slot& slot = At(gavePiece_);
    const int32_t keep = pitchShift.tapsPerPhase - 1;
    const uint32_t b = gaveBlock_;
    const uint32_t fed = std::min(slot.samples, (b + 1) * blockSize_);
    std::copy_n(slot.line + fed, keep, pitchShift.history);
    pitchShift.input = slot.line[keep - 1 + static_cast<int32_t>(fed)];
    pitchShift.position = slot.blockPhase[b];
}

}  // namespace conversion
