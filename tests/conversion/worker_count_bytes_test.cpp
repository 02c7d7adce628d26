// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "conversion/worker_pool.h"
#include "tests/conversion/conversion_fixture.h"

namespace {

// Every step, block size and width at 44100 Hz, on 2 s less 37 samples (not
// a whole number of blocks): the checksums of the converted bytes as the
// engine gave them on one thread, before its work was shared out.
const uint64_t kChecksums[2][7][4] = {
    {
        {0x13fdd2e82f036696ull, 0x8ff3f96db11132a0ull, 0x8e44ab889eb03a8cull, 0x997588484f7d2711ull},
        {0xa94643f1cfafff61ull, 0xe19f74d387d1d7e7ull, 0xd324a721d4bb193bull, 0x6e2067b4516588f7ull},
        {0x9d78c63045727b4eull, 0x9e23274d388b3a05ull, 0xaa9e27d24f3cf4a9ull, 0x1379d46c553f4d89ull},
        {0x4af81d53eac6ba55ull, 0x3a5042e6df2b4670ull, 0xbec02d6dce4ee5a8ull, 0xb77a4211bd8f9061ull},
        {0x27694d80d4594dadull, 0xec39fa280885ac12ull, 0x63e5630442d157bfull, 0xe300f4b81d4844d8ull},
        {0x9b80648e56947bb8ull, 0xeb097f999a26b874ull, 0xfaf29794e295066aull, 0xcba59bd0a1c337dbull},
        {0x0c4c46a112abdc59ull, 0xcde811a473cbf6fbull, 0xdf183cf4c67ead78ull, 0xd9f1be77acbccbafull},
    },
    {
        {0x79d675553bf88672ull, 0xd54479b754da14dcull, 0x58a0dfc5ee0c4b41ull, 0xb8c3b04dd88fdef1ull},
        {0xa1205674ad330078ull, 0x5106c2216648f971ull, 0xbf5561f913f4a002ull, 0x775824eff0b9962aull},
        {0x8c70ef5a1cb5ec41ull, 0xc254a6d3e8ec7164ull, 0x70b9db45596ef527ull, 0xb6520fbce0789837ull},
        {0x712dba3dea52018eull, 0x5350596ec3d385d0ull, 0xe2934f3d1d3fc653ull, 0x0135d0a2749139b8ull},
        {0x10cdb95207860a04ull, 0xcdd24625139b0472ull, 0x6877c88137117f85ull, 0xd30f9887c46a0990ull},
        {0xd59912bdd0ad9b96ull, 0xb98ad24f42dc775bull, 0x664b7a81d0c19db5ull, 0xdfbb9660e2afd000ull},
        {0xf0671a9b7e35e4f8ull, 0xac1a63a0a1b63672ull, 0xdd4d27edc67d4630ull, 0x638360941a23c80full},
    },
};

// One thread, a few, and every processor; the ring of pieces wraps with each.
std::vector<unsigned> ThreadCounts() {
    std::vector<unsigned> counts = {1, 2, 3};
    if (conversion::AvailableProcessors() > 3) counts.push_back(conversion::AvailableProcessors());
    return counts;
}

class SharedOutWork : public ConversionJob {
public:
    std::vector<uint8_t> Recording(int16_t bits, uint32_t samples) {
        std::vector<uint8_t> recording = ToneMix16(samples, 44100);
        return bits == 0 ? ToEightBit(recording) : recording;
    }
    std::vector<uint8_t> Convert() {
        result = Run();
        EXPECT_TRUE(result.ran);
        EXPECT_EQ(result.writtenBytes, ReadFileBytes(convertedPath).size());
        return ReadFileBytes(convertedPath);
    }
    conversion::ConversionResult result;
};

TEST_F(SharedOutWork, SameBytesWhateverTheThreads) {
    for (unsigned threads : ThreadCounts()) {
        ConversionJob::Engines().SetThreads(threads);
        for (int16_t bits = 0; bits < 2; ++bits) {
            const std::vector<uint8_t> recording = Recording(bits, 44100 * 2 - 37);
            for (int16_t step = 0; step < 7; ++step) {
                for (int16_t fft = 0; fft < 4; ++fft) {
                    Configure(3, bits, step, fft);
                    SetRecording(recording);
                    ClearPitchHistory();
                    const uint64_t sum = Fnv1a(Convert());
                    EXPECT_EQ(sum, kChecksums[bits][step][fft]) << threads << " threads, bits " << bits << " step "
                                                                << step << " fft " << fft << ": 0x" << std::hex << sum;
                }
            }
        }
    }
}

// Ten seconds: many more pieces than are held at once, so every slot is
// used over again; checksums from the one-thread engine.
TEST_F(SharedOutWork, LongRunsUseEverySlotAgain) {
    struct Case { int16_t bits, step, fft; uint64_t checksum; };
    const Case cases[] = {
        {1, 3, 0, 0xe54d6f69b3ca81b9ull},
        {1, 4, 3, 0xd450cf1200d1f37cull},
        {0, 6, 1, 0xe7ac34ecd98667a8ull},
        {1, 0, 2, 0x837c00dea7308fb8ull},
    };
    for (unsigned threads : ThreadCounts()) {
        ConversionJob::Engines().SetThreads(threads);
        for (const Case& c : cases) {
            Configure(3, c.bits, c.step, c.fft);
            SetRecording(Recording(c.bits, 441000 + 123));
            ClearPitchHistory();
            EXPECT_EQ(Fnv1a(Convert()), c.checksum) << threads << " threads, step " << c.step << " fft " << c.fft;
        }
    }
}

// A run that stops early leaves the same file and the same pitch-stage
// history as before, whatever the threads: the checksums of the stopped run
// and of the short run after it (which starts from that history) are the
// one-thread engine's.
TEST_F(SharedOutWork, StoppedRunsLeaveWhatTheyLeftBefore) {
    using conversion::ConversionEnd;
    struct Stop {
        int16_t step, fft;
        int cancelOnUpdate;
        uint32_t freeDiskBytes;
        ConversionEnd end;
        uint64_t stopped, next;
    };
    const Stop stops[] = {
        // at the first update
        {3, 0, 1, 0xFFFFFFFFu, ConversionEnd::Cancelled, 0x1eb86f233ecf4ef4ull, 0xf8a0475a7cd7b98eull},
        // in the middle of a piece
        {4, 1, 37, 0xFFFFFFFFu, ConversionEnd::Cancelled, 0x0a9ff722c0f5751full, 0xb6cc7b4ecaddd2f1ull},
        // after a few blocks
        {6, 3, 0, 1000000u + 200000u, ConversionEnd::OutOfSpace, 0xd2a4781029a121b4ull, 0xcea767f4ca8573dbull},
        {0, 2, 0, 0xFFFFFFFFu, ConversionEnd::Finished, 0xd96fb84486c0c948ull, 0x10d869f94eda4634ull},
    };
    for (const Stop& stop : stops) {
        std::vector<float> state;
        for (unsigned threads : ThreadCounts()) {
            ConversionJob::Engines().SetThreads(threads);
            Configure(3, 1, stop.step, stop.fft);
            SetRecording(Recording(1, 44100 * 3 + 11));
            ClearPitchHistory();
            progress = FakeProgress{};
            progress.cancelOnUpdate = stop.cancelOnUpdate;
            request.freeDiskBytes = stop.freeDiskBytes;
            const std::vector<uint8_t> stopped = Convert();
            EXPECT_EQ(result.end, stop.end) << threads << " threads, step " << stop.step;
            std::vector<float> left(ConversionJob::Classic().pitchShift.history, ConversionJob::Classic().pitchShift.history + conversion::PITCHSHIFT::kHistorySize);
            left.push_back(ConversionJob::Classic().pitchShift.input);
            left.push_back(ConversionJob::Classic().pitchShift.position);
            // The next run begins with what the stopped one fed the pitch stage last.
            progress = FakeProgress{};
            request.freeDiskBytes = 0xFFFFFFFFu;
            SetRecording(Recording(1, 3000));
            const std::vector<uint8_t> next = Convert();
            EXPECT_EQ(Fnv1a(stopped), stop.stopped) << threads << " threads, step " << stop.step;
            EXPECT_EQ(Fnv1a(next), stop.next) << threads << " threads, step " << stop.step;
            if (threads == 1) state = left;
            EXPECT_EQ(std::memcmp(left.data(), state.data(), state.size() * sizeof(float)), 0)
                << threads << " threads, step " << stop.step;
        }
    }
}

// Holds the first try of one piece on its helper until the job's thread has
// computed that piece a second time, as when the system puts the helper aside.
struct HeldPiece {
    static inline std::mutex mutex;
    static inline std::condition_variable secondTryDone;
    static inline uint64_t piece = 0;
    static inline bool held = false;
    static inline bool done = false;
    static inline bool waitedInVain = false;

    static void Observe(uint64_t at, bool byHelper, conversion::BlockPipeline::PieceEvent event) {
        using Event = conversion::BlockPipeline::PieceEvent;
        if (at != piece) return;
        std::unique_lock<std::mutex> lock(mutex);
        if (event == Event::Taken && byHelper) {
            held = true;
            // Bounded only so that a job's thread that waits instead fails the test rather than hangs it.
            if (!secondTryDone.wait_for(lock, std::chrono::seconds(30), [] { return done; })) waitedInVain = true;
        } else if (event == Event::SecondTryDone) {
            done = true;
            secondTryDone.notify_all();
        }
    }
};

// The job's thread does not wait for a piece whose helper is put aside: it
// computes it again, and the file and the state a stop leaves (read from the
// second try when the stop falls inside that piece) are the one thread's.
TEST_F(SharedOutWork, APieceLateOnItsHelperIsComputedAgain) {
    using conversion::ConversionEnd;
    ConversionJob::Engines().SetThreads(3);
    if (ConversionJob::Engines().Threads() < 2) GTEST_SKIP() << "one processor: no helper";
    // "50%" at 512: pieces of 64 blocks, 1.5 outputs an input, 2 bytes each.
    constexpr uint32_t kPieceBytes = 32768 * 3;
    constexpr uint64_t kHeld = 5;
    const std::vector<uint8_t> recording = Recording(1, 44100 * 6 + 5);
    struct Case { int cancelOnUpdate; ConversionEnd end; };
    const Case cases[] = {{0, ConversionEnd::Finished}, {68, ConversionEnd::Cancelled}};
    for (const Case& c : cases) {
        const auto convert = [&](unsigned threads) {
            ConversionJob::Engines().SetThreads(threads);
            Configure(3, 1, 3, 1);
            SetRecording(recording);
            ClearPitchHistory();
            progress = FakeProgress{};
            progress.cancelOnUpdate = c.cancelOnUpdate;
            std::vector<uint8_t> bytes = Convert();
            EXPECT_EQ(result.end, c.end);
            std::vector<float> state(ConversionJob::Classic().pitchShift.history, ConversionJob::Classic().pitchShift.history + conversion::PITCHSHIFT::kHistorySize);
            state.push_back(ConversionJob::Classic().pitchShift.position);
            return std::make_pair(bytes, state);
        };
        const auto one = convert(1);
        // A stop must fall inside the held piece, which is then surely computed twice.
        if (c.end == ConversionEnd::Cancelled) {
            ASSERT_GT(one.first.size(), kHeld * kPieceBytes);
            ASSERT_LT(one.first.size(), (kHeld + 1) * kPieceBytes);
        }
        // The piece is held only when a helper took it, as it nearly always does.
        bool held = false;
        for (int run = 0; run < 20 && !held; ++run) {
            HeldPiece::piece = kHeld;
            HeldPiece::held = HeldPiece::done = HeldPiece::waitedInVain = false;
            conversion::BlockPipeline::pieceObserver = &HeldPiece::Observe;
            const auto shared = convert(3);
            conversion::BlockPipeline::pieceObserver = nullptr;
            held = HeldPiece::held;
            EXPECT_FALSE(HeldPiece::waitedInVain) << "the job's thread waited for the held piece";
            EXPECT_EQ(Fnv1a(shared.first), Fnv1a(one.first)) << "cancel on update " << c.cancelOnUpdate;
            EXPECT_EQ(std::memcmp(shared.second.data(), one.second.data(), one.second.size() * sizeof(float)), 0);
        }
        EXPECT_TRUE(held) << "no helper took piece " << kHeld << " in 20 runs";
    }
}

}  // namespace
