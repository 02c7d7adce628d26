// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion's two stages for a run, shared out over the helper threads.
// The job asks for the converted blocks one at a time, in order, and decides
// after each whether to go on; the helpers work ahead on later pieces of the
// recording. A piece is a few blocks: its spectral blocks are independent of
// one another, and its pitch-stage outputs follow from the phase at its
// start (which does not depend on the audio) and the last inputs before it.
// So whoever computes what, every value is the one the stages would give one
// sample at a time, and the job's own thread sees its objects as before.
// A piece whose thread is put aside for a while (the system gave its
// processor to something else) is computed a second time by the job's
// thread, which would only wait for it; whichever is first is used.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "conversion/cfourier.h"
#include "conversion/engine_memory.h"
#include "conversion/fftshifter.h"
#include "conversion/get_send.h"
#include "conversion/phase_walk.h"
#include "conversion/pitch_shift.h"
#include "conversion/worker_pool.h"

namespace conversion {

class BlockPipeline {
public:
    // Runs the engine's processors and pitch stage, reading and writing
    // through its files; its buffers come from `memory`.
    BlockPipeline(const FFTSHIFTER& shifter, const CFOURIER& fourier, PITCHSHIFT& pitchShift, GETSEND& files,
                  const EngineMemory& memory);
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // Threads for every later run, the caller's included: at most the
    // machine's processors, at least 1. Starts the helpers and obtains every
    // buffer a run uses, so that runs allocate nothing. False when the
    // memory ran out: then there are no threads (0) until a call succeeds.
    bool SetThreads(unsigned threads);
    unsigned Threads() const { return threads_; }

    // Whether a run with this block size and the pitch stage's present step
    // fits the pieces (every step of the stretch table does).
    bool Fits(uint32_t blockSize) const;
    // Starts a run from the processor and the pitch stage as the job set them
    // up, reading the files' source in its sample width and encoding for
    // its target. Needs threads.
    void Begin(bool shifter, uint32_t blockSize);
    // The next block: the pitch stage's outputs for it, clipped and encoded
    // in the target's width, and whether it was a whole block (the reader's
    // "more"). False when the recording has no further sample.
    bool Next(const uint8_t*& bytes, uint32_t& count, bool& more);
    // The bytes of every block Next gave stay where they are until this
    // says they are written (or the run ends); a block follows the one
    // before it in memory unless it begins a piece.
    void Release();
    // Ends the run after the last block Next gave: the helpers stop touching
    // it (they are joined when the next run begins), and the pitch stage
    // holds what feeding exactly those blocks would leave.
    void End();

    // For tests: told as a piece is taken, by a helper or the job's thread,
    // and as the job's thread starts and ends its second try of a late one.
    enum class PieceEvent { Taken, SecondTryTaken, SecondTryDone };
    using PieceObserver = void (*)(uint64_t piece, bool byHelper, PieceEvent event);
    static inline PieceObserver pieceObserver = nullptr;

private:
    static constexpr uint32_t kPieceSamples = 32768;
    // Room for 21 outputs per 4 inputs, for a whole piece and for one block.
    static constexpr uint32_t kPieceOutputs = kPieceSamples / 4 * 21;
    static constexpr uint32_t kBlockOutputs = kMaxBlockSize / 4 * 21;
    static constexpr uint32_t kMaxPieceBlocks = kPieceSamples / 256;

    struct Output;
    struct Slot;
    struct Participant;

    static void HelperTask(void* self, unsigned helper);
    void TakeProcessor(Participant& who, bool shifter) const;
    static void WakeForWriteBack(void* self);  // one sleeping helper
    void Work(Participant& who);
    // Computes the piece into `out`, which it offers as the piece's result;
    // either try stops as soon as the other's result is there.
    void RunPiece(Slot& slot, Output& out, Participant& who, bool secondTry);
    template <class Processor>
    void RunSpectral(Processor& processor, Slot& slot, Output& out, Participant& who);
    // Whether the piece the job waits for was taken so long ago that a
    // second try is worth it (and a spare is free for it); else when to
    // look again (never, while there is nothing to go by).
    bool Late(const Slot& slot, std::chrono::steady_clock::time_point& lookAgain);
    int FreeSpare();
    bool Claimable() const;
    Slot* Claim();
    // A helper's start and end of being busy; false (and not busy) once the run has finished.
    bool Enter();
    void Leave();
    void JoinHelpers();
    // Sleepers of one kind: a helper with nothing to take, a helper waiting
    // for the previous piece's phase, the job's thread waiting for a piece.
    struct Waiters {
        std::condition_variable wake;
        std::atomic<unsigned> sleeping{0};
    };
    // Waits until ready() holds; whoever makes it hold calls Announce.
    template <class Ready>
    void Await(Waiters& waiters, Ready ready);
    // The same, but no longer than until `until`.
    template <class Ready>
    void AwaitUntil(Waiters& waiters, Ready ready, std::chrono::steady_clock::time_point until);
    void Announce(Waiters& waiters, bool all = false);
    bool Give(const Output& out, const uint8_t*& bytes, uint32_t& count, bool& more);
    void FillAhead();
    // Walks the phase on to the start of piece upTo - 1 at most, unless
    // someone else is walking; false when it walked nothing.
    bool WalkAhead(uint64_t upTo);
    float StartPhase(uint64_t piece);
    Slot& At(uint64_t sequence);
    bool Reserve(unsigned threads);
    uint32_t PieceBlocks(uint32_t blockSize) const;

    const FFTSHIFTER& shifter_;
    const CFOURIER& fourier_;
    PITCHSHIFT& pitchShift_;
    GETSEND& files_;
    const EngineMemory memory_;
    WorkerPool pool_;
    unsigned threads_ = 0;
    unsigned slotCount_ = 0;
    std::unique_ptr<Slot[]> slots_;
    struct FreeParticipants {
        void operator()(Participant* p) const;
    };
    std::unique_ptr<Participant[], FreeParticipants> participants_;
    // Where the job's thread computes a late piece a second time: two, so
    // that one piece late after another can be taken again too.
    static constexpr int kSpares = 2;
    std::unique_ptr<Output[]> spares_;
    static constexpr uint64_t kNone = ~0ull;
    uint64_t sparePiece_[kSpares] = {kNone, kNone};  // the piece whose result each holds
    int freeSpare_ = -1;  // found by Late
    // How long the last piece to finish took; a piece taken twice as long
    // ago as that is late.
    std::atomic<int64_t> lastPieceTicks_{0};

    // How long a waiter spins before it sleeps: long enough for the waits
    // between pieces, short enough not to hold a processor others could use
    // (5 ms took a third more processor time for the same wall time).
    static constexpr std::chrono::microseconds kSpin{200};
    std::mutex mutex_;
    Waiters idle_, phase_, job_;
    std::atomic<bool> abandon_{false};
    std::atomic<bool> finished_{true};
    std::atomic<uint64_t> filled_{0};    // pieces read so far (only the job's thread adds)
    std::atomic<uint64_t> claimed_{0};   // pieces someone has taken
    std::atomic<unsigned> busy_{0};      // pieces being computed now, claims being tried, helpers between waits

    // Set by Begin.
    bool useShifter_ = false;
    uint32_t blockSize_ = 0;
    uint32_t pieceBlocks_ = 0;
    bool endOfData_ = false;
    int32_t sourceBytes_ = 2;
    int32_t targetBytes_ = 2;
    uint32_t pieceSamples_ = 0;  // in every piece but the last
    int64_t sourceSamples_ = -1;  // for reads at any offset; -1: read in order here
    std::atomic<uint64_t> current_{0};  // the piece whose blocks Next gives (only the job's thread moves it)

    // The pitch stage's phase at the start of each piece, by whoever walks it.
    static constexpr uint32_t kPhases = 1024;
    static constexpr uint32_t kWalkBatch = 4;
    float phases_[kPhases] = {};
    std::atomic<uint64_t> walked_{0};  // the pieces whose phase is known
    std::atomic<bool> walking_{false};
    PhaseWalk phaseWalk_;  // the walker's
    uint32_t nextBlock_ = 0;     // its next block
    unsigned launched_ = 0;      // helpers launched for the last run and not joined yet
    bool gaveAny_ = false;
    uint64_t gavePiece_ = 0;     // where the last block given lies
    uint32_t gaveBlock_ = 0;
    uint64_t released_ = 0;      // pieces that may be filled again, written
};

}  // namespace conversion
