// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/block_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "conversion/spin_wait.h"

namespace conversion {

// What computing a piece gives; whoever computes it has one of these to
// itself, so that a second try never writes where the first one does.
struct BlockPipeline::Output {
    uint32_t blocks = 0;
    uint32_t samples = 0;  // read, so also the pitch stage's inputs
    bool cut = false;      // the source gave fewer than it had: nothing follows
    uint32_t blockOutputs[kMaxPieceBlocks];  // outputs up to the end of each block
    float blockPhase[kMaxPieceBlocks];       // the phase after each block
    // The spectral stage's last T - 1 outputs, the next piece's first inputs
    // (a piece shorter than that is the last).
    float lastInputs[PITCHSHIFT::kHistorySize];
    // The pitch stage's last T - 1 inputs at the end of each block, one after
    // the other: where it stands if the run ends there.
    float blockHistory[kMaxPieceBlocks * PITCHSHIFT::kHistorySize];
    // The pitch stage's outputs as they are written, in the target's width.
    // Until the first is rendered, the samples as read lie here: they are
    // decoded, a block at a time, before. So a piece touches no memory of its
    // own for them.
    uint8_t bytes[2 * kPieceOutputs];
    uint8_t* Raw() { return bytes; }
    static_assert(sizeof(bytes) >= 2 * kPieceSamples);
};

struct BlockPipeline::Slot {
    uint64_t sequence = 0;
    uint32_t blocks = 0;
    uint32_t samples = 0;  // to read
    // Set by the one who took the piece: busy with it (the slot is not
    // filled again until it is done), and since when. Zero: not yet.
    std::atomic<bool> running{false};
    std::atomic<int64_t> takenAt{0};
    // Whichever try gets there first gives them: the spectral stage's last
    // outputs, then the piece's result.
    std::atomic<const float*> lastInputs{nullptr};
    std::atomic<const Output*> result{nullptr};
    Output own;
};

// Each thread's own processors (copies of the configured ones) and scratch;
// plain data, so zeroed memory holds them.
struct BlockPipeline::Participant {
    FFTSHIFTER shifter;
    CFOURIER fourier;
    PITCHSHIFT::Work work;
    float block[kMaxBlockSize];      // a block's samples decoded, then zeros to its end
    float rendered[kBlockOutputs];  // a block's outputs before they are encoded
    // The pitch stage's inputs for the piece in hand: the last T - 1 before
    // it, then the spectral stage's output for it.
    float line[PITCHSHIFT::kHistorySize + kPieceSamples];
};

void BlockPipeline::FreeParticipants::operator()(Participant* p) const { std::free(p); }

BlockPipeline::BlockPipeline(const FFTSHIFTER& shifter, const CFOURIER& fourier, PITCHSHIFT& pitchShift,
                             GETSEND& files, const EngineMemory& memory)
    : shifter_(shifter), fourier_(fourier), pitchShift_(pitchShift), files_(files), memory_(memory) {}

BlockPipeline::~BlockPipeline() { pool_.Stop(); }

bool BlockPipeline::SetThreads(unsigned threads) {
    const unsigned most = std::min(AvailableProcessors(), 64u);
    threads = std::clamp(threads, 1u, most);
    if (threads == threads_) return true;
    JoinHelpers();
    pool_.Stop();
    if (!Reserve(threads)) return false;
    pool_.Start(threads - 1);
    return true;
}

bool BlockPipeline::Reserve(unsigned threads) {
    threads_ = 0;
    slots_.reset();
    spares_.reset();
    participants_.reset();
    // Enough pieces in hand to keep every thread busy while the job's own
    // thread writes, twice over for when the piece to write next is slow
    // (its thread was put aside for a while), and a few for the one being
    // written and the next.
    slotCount_ = 2 * threads + 3;
    slots_.reset(new (std::nothrow) Slot[slotCount_]);
    spares_.reset(new (std::nothrow) Output[kSpares]);
    // Zeroed pages from the system, touched first by the thread that uses
    // them: each copies the configured processor in when a run starts.
    static_assert(std::is_trivially_copyable_v<Participant> && std::is_trivially_destructible_v<Participant>);
    participants_.reset(static_cast<Participant*>(memory_.zeroed(threads, sizeof(Participant))));
    if (!slots_ || !spares_ || !participants_) return false;
    threads_ = threads;
    return true;
}

BlockPipeline::Slot& BlockPipeline::At(uint64_t sequence) { return slots_[sequence % slotCount_]; }

uint32_t BlockPipeline::PieceBlocks(uint32_t blockSize) const {
    if (!(pitchShift_.step >= PITCHSHIFT::kSmallestRenderedStep) || blockSize == 0) return 0;
    const uint32_t perInput = pitchShift_.MostOutputsPerInput();
    if (blockSize * perInput > kBlockOutputs) return 0;
    uint32_t blocks = std::min(kPieceSamples / blockSize, kMaxPieceBlocks);
    while (blocks > 0 && blocks * blockSize * perInput > kPieceOutputs) --blocks;
    return blocks;
}

bool BlockPipeline::Fits(uint32_t blockSize) const { return PieceBlocks(blockSize) > 0; }

void BlockPipeline::Begin(bool shifter, uint32_t blockSize) {
    JoinHelpers();
    const unsigned helpers = std::min(pool_.Helpers(), threads_ - 1);
    TakeProcessor(participants_[0], shifter);
    useShifter_ = shifter;
    blockSize_ = blockSize;
    sourceBytes_ = files_.sourceSampleBytes;
    targetBytes_ = files_.targetSampleBytes;
    pieceBlocks_ = PieceBlocks(blockSize);
    endOfData_ = false;
    pieceSamples_ = pieceBlocks_ * blockSize;
    sourceSamples_ = files_.PrepareReadsAt();
    phases_[0] = pitchShift_.position;
    phaseWalk_.Begin(pitchShift_, pitchShift_.position);
    walked_ = 1;
    walking_ = false;
    filled_ = claimed_ = current_ = 0;
    busy_ = 0;
    nextBlock_ = 0;
    gaveAny_ = false;
    released_ = 0;
    abandon_ = false;
    finished_ = false;
    launched_ = helpers;
    for (uint64_t& piece : sparePiece_) piece = kNone;
    lastPieceTicks_ = 0;
    // The job's thread writes; a helper between pieces starts the disk on what it wrote.
    files_.SetWriteBackByOthers(helpers > 0 ? &BlockPipeline::WakeForWriteBack : nullptr, this);
    if (helpers > 0) pool_.Launch(HelperTask, this);
}

void BlockPipeline::HelperTask(void* self, unsigned helper) {
    auto* pipeline = static_cast<BlockPipeline*>(self);
    Participant& who = pipeline->participants_[helper];
    // A helper may start after the run has ended (and the job's thread has
    // gone on to set up the next): then it copies nothing.
    if (!pipeline->Enter()) return;
    pipeline->TakeProcessor(who, pipeline->useShifter_);
    pipeline->Leave();
    pipeline->Work(who);
}

void BlockPipeline::WakeForWriteBack(void* self) {
    // Helpers look for it between pieces; once none is left to compute they
    // sleep, and the file's last megabytes would wait for the final sync.
    auto* pipeline = static_cast<BlockPipeline*>(self);
    pipeline->Announce(pipeline->idle_);
}

void BlockPipeline::TakeProcessor(Participant& who, bool shifter) const {
    if (shifter) who.shifter = shifter_;
    else who.fourier = fourier_;
}

void BlockPipeline::Work(Participant& who) {
    for (;;) {
        Await(idle_, [this] { return finished_.load() || Claimable() || files_.WriteBackDue(); });
        if (!Enter()) return;
        files_.StartDueWriteBack();
        Slot* slot = Claim();
        Leave();
        if (slot) RunPiece(*slot, slot->own, who, false);
    }
}

bool BlockPipeline::Enter() {
    // Busy before the look at finished_, so that End, once it sees none
    // busy, knows no helper touches the run after it.
    ++busy_;
    if (!finished_) return true;
    Leave();
    return false;
}

void BlockPipeline::Leave() {
    --busy_;
    Announce(job_);
}

void BlockPipeline::JoinHelpers() {
    if (launched_ > 0) pool_.Join();
    launched_ = 0;
}

bool BlockPipeline::Claimable() const { return !abandon_.load() && claimed_.load() < filled_.load(); }

BlockPipeline::Slot* BlockPipeline::Claim() {
    // Counted as busy before the claim, so that End, once it sees none busy,
    // knows no piece can start after it.
    ++busy_;
    uint64_t next = claimed_.load();
    while (!abandon_.load() && next < filled_.load()) {
        if (claimed_.compare_exchange_weak(next, next + 1)) {
            Slot& slot = At(next);
            slot.running.store(true);
            slot.takenAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
            return &slot;
        }
    }
    Leave();
    return nullptr;
}

template <class Ready>
void BlockPipeline::Await(Waiters& waiters, Ready ready) {
    // A sleeper is woken only when there is one.
    if (SpinUntil(ready, kSpin)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiters.sleeping;
    waiters.wake.wait(lock, ready);
    --waiters.sleeping;
}

template <class Ready>
void BlockPipeline::AwaitUntil(Waiters& waiters, Ready ready, std::chrono::steady_clock::time_point until) {
    if (until == std::chrono::steady_clock::time_point::max()) return Await(waiters, ready);
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    if (SpinUntil(ready, std::min<std::chrono::microseconds>(kSpin, std::chrono::ceil<std::chrono::microseconds>(left)))) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiters.sleeping;
    waiters.wake.wait_until(lock, until, ready);
    --waiters.sleeping;
}

void BlockPipeline::Announce(Waiters& waiters, bool all) {
    if (waiters.sleeping.load() == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (all) waiters.wake.notify_all();
    else waiters.wake.notify_one();
}

template <class Processor>
void BlockPipeline::RunSpectral(Processor& processor, Slot& slot, Output& out, Participant& who) {
    const uint32_t n = blockSize_;
    const uint8_t* raw = out.Raw();
    const int32_t keep = pitchShift_.tapsPerPhase - 1;
    float* line = who.line + keep;
    for (uint32_t b = 0; b < out.blocks; ++b) {
        if (abandon_.load(std::memory_order_relaxed)) return;
        if (slot.result.load(std::memory_order_relaxed)) return;
        const uint32_t samples = std::min(n, out.samples - b * n);
        float* in = who.block;
        GETSEND::Decode(raw + b * n * sourceBytes_, samples, sourceBytes_, in);
        std::fill(in + samples, in + n, 0.0f);
        for (uint32_t i = 0; i < n; ++i) processor.Push(in[i]);
        processor.Process();
        // The padding's share is popped but never reaches the pitch stage.
        processor.PopBlock(line + b * n, samples);
    }
    if (out.samples >= static_cast<uint32_t>(keep)) std::copy_n(line + out.samples - keep, keep, out.lastInputs);
    const float* none = nullptr;
    slot.lastInputs.compare_exchange_strong(none, out.lastInputs);
}

void BlockPipeline::RunPiece(Slot& slot, Output& out, Participant& who, bool secondTry) {
    const auto start = std::chrono::steady_clock::now();
    if (pieceObserver) {
        pieceObserver(slot.sequence, &who != &participants_[0],
                      secondTry ? PieceEvent::SecondTryTaken : PieceEvent::Taken);
    }
    out.samples = slot.samples;
    out.blocks = slot.blocks;
    out.cut = false;
    // Read here unless the source can only be read in order (FillAhead did).
    if (sourceSamples_ >= 0) {
        const uint32_t got = files_.ReadRawAt(out.Raw(), slot.sequence * pieceSamples_, out.samples);
        if (got < out.samples) {
            out.samples = got;
            out.blocks = (got + blockSize_ - 1) / blockSize_;
            out.cut = true;
        }
    }
    if (useShifter_) RunSpectral(who.shifter, slot, out, who);
    else RunSpectral(who.fourier, slot, out, who);
    Announce(phase_, true);

    // Either try gives up once the other's result is there.
    const auto beaten = [&] { return slot.result.load(std::memory_order_relaxed) != nullptr; };
    const int32_t keep = pitchShift_.tapsPerPhase - 1;
    bool whole = !abandon_ && !beaten();
    if (whole) {
        // The inputs just before this piece are the end of the previous one, or
        // the stage's history for the first. (The previous slot is not filled
        // again before this piece is done.)
        if (slot.sequence == 0) {
            std::copy_n(pitchShift_.history, keep, who.line);
        } else {
            const Slot& previous = At(slot.sequence - 1);
            Await(phase_, [&] { return previous.lastInputs.load() || abandon_.load(); });
            // A stopped run can end the wait first, while they are still being written; then they go unused.
            if (const float* last = previous.lastInputs.load()) std::copy_n(last, keep, who.line);
        }
    }
    const float phaseAtStart = whole ? StartPhase(slot.sequence) : 0.0f;
    whole = whole && !abandon_;
    if (whole) {
        const uint32_t n = blockSize_;
        float phase = phaseAtStart;
        uint32_t total = 0;
        for (uint32_t b = 0; b < out.blocks; ++b) {
            if (beaten()) {
                whole = false;
                break;
            }
            const uint32_t inputs = std::min(n, out.samples - b * n);
            const uint32_t produced = pitchShift_.Render(who.line + b * n, inputs, phase, who.rendered, who.work);
            GETSEND::Encode(who.rendered, produced, targetBytes_, out.bytes + total * targetBytes_);
            total += produced;
            out.blockOutputs[b] = total;
            out.blockPhase[b] = phase;
            std::copy_n(who.line + b * n + inputs, keep, out.blockHistory + b * keep);
        }
    }
    // A stopped run takes no result; the job's thread reads none after it stops.
    const Output* none = nullptr;
    if (whole && !abandon_ && slot.result.compare_exchange_strong(none, &out)) {
        lastPieceTicks_.store((std::chrono::steady_clock::now() - start).count(), std::memory_order_relaxed);
    }
    if (secondTry) {
        if (pieceObserver) pieceObserver(slot.sequence, false, PieceEvent::SecondTryDone);
        return;
    }
    slot.running.store(false);
    Leave();
}

int BlockPipeline::FreeSpare() {
    for (int i = 0; i < kSpares; ++i) {
        const uint64_t piece = sparePiece_[i];
        if (piece == kNone) return i;
        // Its piece written and the next one's inputs taken from it, and
        // nobody computing that next piece still (it may not have taken them yet).
        if (!(piece < released_)) continue;
        const Slot& after = At(piece + 1);
        if (after.sequence != piece + 1 || (after.result.load() && !after.running.load())) return i;
    }
    return -1;
}

bool BlockPipeline::Late(const Slot& slot, std::chrono::steady_clock::time_point& lookAgain) {
    using Clock = std::chrono::steady_clock;
    lookAgain = Clock::time_point::max();
    // A source read in order lies in the slot itself, where the first try writes.
    if (sourceSamples_ < 0) return false;
    freeSpare_ = FreeSpare();
    if (freeSpare_ < 0) return false;
    const int64_t taken = slot.takenAt.load();
    const int64_t usual = lastPieceTicks_.load(std::memory_order_relaxed);
    // Until a piece has finished there is nothing to compare with.
    if (taken == 0 || usual == 0) return false;
    const Clock::time_point due = Clock::time_point(Clock::duration(taken + 2 * usual));
    if (Clock::now() >= due) return true;
    lookAgain = due;
    return false;
}

bool BlockPipeline::WalkAhead(uint64_t upTo) {
    bool idle = false;
    if (!walking_.compare_exchange_strong(idle, true)) return false;
    // A phase is kept while its piece may still be computed: a first try
    // that a second one beat reads it after the piece is written. Such a
    // piece still holds its slot, so it is less than the ring of slots
    // behind the piece being written, and the walk stays within the
    // phases' ring of that.
    const uint64_t from = walked_.load();
    const uint64_t room = std::max<uint64_t>(current_.load(), slotCount_) - slotCount_ + kPhases;
    static_assert(kPhases > 2 * (2 * 64 + 3), "the slots of 64 threads, behind and ahead");
    uint64_t piece = from;
    while (piece < upTo && piece < room && !abandon_.load(std::memory_order_relaxed)) {
        phases_[piece % kPhases] = phaseWalk_.After(piece * pieceSamples_);
        walked_.store(++piece);
        Announce(phase_, true);
    }
    walking_.store(false);
    Announce(phase_, true);
    return piece > from;
}

float BlockPipeline::StartPhase(uint64_t piece) {
    // Every piece but the last is whole, so the phase at each one's start is
    // known before any audio is read: whoever needs one first walks on to it
    // (and a little past it) while the others wait.
    while (walked_.load() <= piece) {
        // A stopped run's phase is not read: the walker may be writing its slot still.
        if (abandon_) return 0.0f;
        if (!WalkAhead(piece + kWalkBatch))
            Await(phase_, [&] { return walked_.load() > piece || abandon_.load() || !walking_.load(); });
    }
    return phases_[piece % kPhases];
}

void BlockPipeline::FillAhead() {
    const uint32_t n = blockSize_;
    while (!endOfData_) {
        const uint64_t sequence = filled_.load();
        if (sequence >= slotCount_) {
            // The slot's last piece must be written, and the piece after it
            // must have taken its last inputs; nobody may still be computing either.
            const uint64_t old = sequence - slotCount_;
            const Slot& after = At(old + 1);
            if (!(old < released_ && !At(old).running.load() && after.result.load() && !after.running.load())) break;
        }
        Slot& slot = At(sequence);
        const uint32_t want = pieceBlocks_ * n;
        // Where the source can be read at any offset, each piece is read by
        // whoever computes it, so that this thread only writes.
        uint32_t got = 0;
        if (sourceSamples_ >= 0) {
            const uint64_t first = sequence * want, total = static_cast<uint64_t>(sourceSamples_);
            got = first < total ? static_cast<uint32_t>(std::min<uint64_t>(want, total - first)) : 0;
        } else {
            got = files_.ReadRaw(slot.own.Raw(), want);
        }
        if (got < want) endOfData_ = true;
        if (got == 0) break;

        slot.sequence = sequence;
        slot.samples = got;
        slot.blocks = (got + n - 1) / n;
        slot.takenAt.store(0, std::memory_order_relaxed);
        slot.lastInputs.store(nullptr, std::memory_order_relaxed);
        slot.result.store(nullptr, std::memory_order_relaxed);
        filled_.store(sequence + 1);
        Announce(idle_);
    }
}

bool BlockPipeline::Next(const uint8_t*& bytes, uint32_t& count, bool& more) {
    for (;;) {
        FillAhead();
        if (current_ >= filled_) {
            if (endOfData_) return false;
            continue;
        }
        Slot& slot = At(current_);
        while (!slot.result.load()) {
            // Nobody has taken the piece wanted next: compute it here rather
            // than wait. Later ones are the helpers'; the writing goes on.
            std::chrono::steady_clock::time_point lookAgain;
            if (claimed_.load() <= current_) {
                if (Slot* other = Claim()) RunPiece(*other, other->own, participants_[0], false);
            } else if (Late(slot, lookAgain)) {
                sparePiece_[freeSpare_] = current_;
                RunPiece(slot, spares_[freeSpare_], participants_[0], true);
            } else if (!WalkAhead(walked_.load() + 1)) {
                // Walking the phase on, a piece at a time, is the one thing
                // to do meanwhile.
                AwaitUntil(job_, [&] { return slot.result.load() != nullptr; }, lookAgain);
            }
            FillAhead();
        }
        const Output& out = *slot.result.load();
        if (nextBlock_ >= out.blocks) {
            // A source cut short ends with this piece, as a read of it in
            // order would have.
            if (out.cut) {
                endOfData_ = true;
                return false;
            }
            ++current_;
            nextBlock_ = 0;
            continue;
        }
        return Give(out, bytes, count, more);
    }
}

void BlockPipeline::Release() {
    // The piece of the last block given is kept whole: End reads its state.
    released_ = gavePiece_;
}

bool BlockPipeline::Give(const Output& out, const uint8_t*& bytes, uint32_t& count, bool& more) {
    const uint32_t b = nextBlock_++;
    const uint32_t first = b == 0 ? 0 : out.blockOutputs[b - 1];
    bytes = out.bytes + first * targetBytes_;
    count = out.blockOutputs[b] - first;
    more = (b + 1) * blockSize_ <= out.samples;
    gaveAny_ = true;
    gavePiece_ = current_;
    gaveBlock_ = b;
    return true;
}

void BlockPipeline::End() {
    abandon_ = true;
    finished_ = true;
    Announce(phase_, true);
    Announce(idle_, true);
    // The helpers are not waited for: once none is busy, none touches the
    // run again, and the next run (or a change of threads) joins them.
    Await(job_, [this] { return busy_.load() == 0; });
    files_.SetWriteBackByOthers(nullptr, nullptr);

    if (!gaveAny_) return;
    // Where the last block given ended: the stage's state after feeding it.
    const Output& out = *At(gavePiece_).result.load();
    const int32_t keep = pitchShift_.tapsPerPhase - 1;
    const uint32_t b = gaveBlock_;
    const float* history = out.blockHistory + b * keep;
    std::copy_n(history, keep, pitchShift_.history);
    pitchShift_.input = history[keep - 1];
    pitchShift_.position = out.blockPhase[b];
}

}  // namespace conversion
