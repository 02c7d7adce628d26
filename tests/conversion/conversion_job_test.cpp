// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "conversion/worker_pool.h"
#include "tests/conversion/conversion_fixture.h"

// The sanitizers own operator new; the allocation count runs in plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COUNTS_ALLOCATIONS 0
#else
#define COUNTS_ALLOCATIONS 1
#endif

namespace {

// Counts every allocation through operator new in this test program.
std::atomic<long> newCalls{0};

}  // namespace

#if COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
    ++newCalls;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Replacements of the global pair may free what they allocated; gcc 12
// cannot tell them from a mismatched pair once they are inlined at -O3.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

class ConversionJobTest : public ConversionJob {};

using conversion::ConversionEnd;
using conversion::ConversionResult;

std::vector<std::string> Lefts(std::initializer_list<int> values) {
    std::vector<std::string> texts;
    for (int v : values) texts.push_back(std::to_string(v) + " % left!");
    return texts;
}

TEST_F(ConversionJobTest, ProgressForThreeAndAHalfBlocks) {
    Configure(3, 1, 3, 0);  // N = 256
    SetRecording(ToneMix16(256 * 7 / 2, 44100));
    EXPECT_TRUE(Run().ran);
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.openText, "75 % left!");
    // The counter runs one block ahead of the blocks processed.
    EXPECT_EQ(progress.updates, Lefts({50, 25, 0, -25}));
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(ConversionJob::Classic().getSend.source, nullptr);
    EXPECT_EQ(ConversionJob::Classic().getSend.target, nullptr);
}

TEST_F(ConversionJobTest, ProgressForFourWholeBlocks) {
    Configure(3, 1, 3, 0);
    SetRecording(ToneMix16(256 * 4, 44100));
    const ConversionResult result = Run();
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(progress.openText, "80 % left!");
    EXPECT_EQ(progress.updates, Lefts({60, 40, 20, 0}));
    EXPECT_EQ(result.end, ConversionEnd::Finished);
}

TEST_F(ConversionJobTest, EmptyRecording) {
    SetRecording({});
    WriteFileBytes(convertedPath, std::vector<uint8_t>(1234, 7));
    request.freeDiskBytes = 5000000;
    const ConversionResult result = Run();
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(progress.openText, "0 % left!");
    EXPECT_TRUE(progress.updates.empty());
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(result.writtenBytes, 0u);
    EXPECT_TRUE(ReadFileBytes(convertedPath).empty());
}

TEST_F(ConversionJobTest, FilesThatCannotBeOpened) {
    // No recording file at all.
    EXPECT_FALSE(Run().ran);
    // A converted file that cannot be created.
    SetRecording(ToneMix16(1000, 44100));
    const std::string nowhere = TestTempDir() + "/no/such/dir.fft";
    request.convertedPath = nowhere.c_str();
    const ConversionResult result = Run();
    EXPECT_FALSE(result.ran);
    EXPECT_EQ(result.writtenBytes, 0u);
    EXPECT_EQ(result.end, ConversionEnd::OpenFailed);
    EXPECT_EQ(ConversionJob::Classic().getSend.source, nullptr);
    EXPECT_EQ(progress.opened, 0);
}

// What an engine cannot do is refused before any file is touched.
TEST_F(ConversionJobTest, RequestsTheEnginesCannotDoAreRefused) {
    SetRecording(ToneMix16(4096, 44100));
    struct Case {
        conversion::ConversionEngine engine;
        uint32_t blockSize;
        uint16_t bytesPerSample;
    };
    const Case cases[] = {
        {conversion::ConversionEngine::Classic, 0, 2},    {conversion::ConversionEngine::Classic, 1, 2},
        {conversion::ConversionEngine::Classic, 384, 2},  {conversion::ConversionEngine::Classic, 4096, 2},
        {conversion::ConversionEngine::Classic, 512, 3},  {conversion::ConversionEngine::Studio, 512, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.engine)) + " N " + std::to_string(c.blockSize) + " bytes " +
                     std::to_string(c.bytesPerSample));
        conversion::ConversionRequest odd = request;
        odd.engine = c.engine;
        odd.blockSize = c.blockSize;
        odd.bytesPerSample = c.bytesPerSample;
        const ConversionResult result = conversion::RunConversionJob(ConversionJob::Engines(), odd, progress);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(result.end, ConversionEnd::SetupFailed);
        EXPECT_EQ(progress.opened, 0);
        EXPECT_FALSE(std::ifstream(convertedPath).good());
    }
    // The engine is still whole after them.
    EXPECT_EQ(Run().end, ConversionEnd::Finished);
}

// Zeroed memory for the next `zeroedLeft` blocks asked for, then none.
int zeroedLeft = 0;
void* RunsOut(size_t count, size_t size) { return zeroedLeft-- > 0 ? std::calloc(count, size) : nullptr; }

// An engine that cannot obtain its memory says so, from every run, and
// writes nothing; it does not end the process.
TEST_F(ConversionJobTest, MemoryThatRunsOutIsReported) {
    SetRecording(ToneMix16(4096, 44100));
    const conversion::EngineMemory scarce{&RunsOut};
    // 0: not even the pitch filter; 501: the filter (its table of 500
    // phases, each one's taps) but not its reversed copy; 502: all of the
    // filter, not a thread's buffers.
    for (int blocks : {0, 501, 502}) {
        SCOPED_TRACE(blocks);
        zeroedLeft = blocks;
        conversion::ConversionEngines engines(scarce);
        EXPECT_FALSE(engines.Ready());
        const ConversionResult result = conversion::RunConversionJob(engines, request, progress);
        EXPECT_FALSE(result.ran);
        EXPECT_EQ(result.end, ConversionEnd::OutOfMemory);
        EXPECT_EQ(progress.opened, 0);
        EXPECT_FALSE(std::ifstream(convertedPath).good());
    }
    // The buffers of one thread, then none for more: the threads asked for
    // are refused, and runs are refused until a call succeeds.
    zeroedLeft = 503;
    conversion::ConversionEngines engines(scarce);
    ASSERT_TRUE(engines.Ready());
    EXPECT_FALSE(engines.SetThreads(2));
    EXPECT_FALSE(engines.Ready());
    EXPECT_EQ(conversion::RunConversionJob(engines, request, progress).end, ConversionEnd::OutOfMemory);
    zeroedLeft = 1;
    EXPECT_TRUE(engines.SetThreads(1));
    EXPECT_EQ(conversion::RunConversionJob(engines, request, progress).end, ConversionEnd::Finished);
}

// The result names the step it was made with, whichever engine made it.
TEST_F(ConversionJobTest, TheResultNamesItsStep) {
    SetRecording(ToneMix16(4096, 44100));
    for (auto engine : {conversion::ConversionEngine::Classic, conversion::ConversionEngine::Studio}) {
        for (auto step : {conversion::StretchStep::Longer20, conversion::StretchStep::Longer200}) {
            Configure(3, 1, step, 1);
            request.engine = engine;
            EXPECT_EQ(Run().step, step) << static_cast<int>(engine);
        }
    }
}

// The output of one whole block, from a recording of exactly one block.
std::vector<uint8_t> OneBlockOutput(const ConversionJob& job, const std::vector<uint8_t>& recording, uint32_t n,
                                    const std::string& path) {
    std::vector<uint8_t> first(recording.begin(), recording.begin() + n * 2);
    WriteFileBytes(path, first);
    const std::string out = path + ".out";
    conversion::ConversionRequest one = job.request;
    one.recordingPath = path.c_str();
    one.convertedPath = out.c_str();
    one.recordedBytes = n * 2;
    one.freeDiskBytes = 0xFFFFFFFFu;
    ConversionJob::ClearPitchHistory();
    FakeProgress unseen;
    const ConversionResult result = conversion::RunConversionJob(ConversionJob::Engines(), one, unseen);
    EXPECT_TRUE(result.ran);
    auto bytes = ReadFileBytes(out);
    EXPECT_EQ(result.writtenBytes, bytes.size());
    std::remove(path.c_str());
    std::remove(out.c_str());
    return bytes;
}

TEST_F(ConversionJobTest, SpaceMarginStopsAfterOneBlock) {
    const auto recording = ToneMix16(512 * 10, 44100);
    const auto expected = OneBlockOutput(*this, recording, 512, TestTempDir() + "/one_space.lnt");
    ASSERT_GT(expected.size(), 100u);
    SetRecording(recording);
    ClearPitchHistory();
    request.freeDiskBytes = 1000000 + static_cast<uint32_t>(expected.size()) - 1;
    const ConversionResult result = Run();
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(ReadFileBytes(convertedPath), expected);
    EXPECT_EQ(result.writtenBytes, expected.size());
    EXPECT_EQ(result.end, ConversionEnd::OutOfSpace);
    EXPECT_EQ(progress.updates.size(), 1u);
}

TEST_F(ConversionJobTest, CancelDuringTheFirstUpdateKeepsTheFirstBlock) {
    const auto recording = ToneMix16(512 * 10, 44100);
    const auto expected = OneBlockOutput(*this, recording, 512, TestTempDir() + "/one_cancel.lnt");
    SetRecording(recording);
    ClearPitchHistory();
    progress.cancelOnUpdate = 1;
    const ConversionResult result = Run();
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(ReadFileBytes(convertedPath), expected);
    EXPECT_EQ(result.writtenBytes, expected.size());
    EXPECT_EQ(progress.updates.size(), 1u);
    EXPECT_EQ(progress.closed, 1);
    EXPECT_EQ(result.end, ConversionEnd::Cancelled);
}

TEST_F(ConversionJobTest, LengthFollowsTheStretchFactor) {
    const double factors[7] = {1.2135, 1.2968, 1.4142, 1.4983, 2.0, 2.5198, 2.9966};
    const uint32_t samples = 256 * 40;
    for (int16_t step = 0; step < 7; ++step) {
        for (int16_t bits = 0; bits < 2; ++bits) {
            Configure(3, bits, step, 0);
            std::vector<uint8_t> recording = ToneMix16(samples, 44100);
            if (bits == 0) recording = ToEightBit(recording);
            SetRecording(recording);
            const ConversionResult result = Run();
            ASSERT_TRUE(result.ran);
            const uint32_t outSamples = result.writtenBytes / BytesPerSample();
            EXPECT_NEAR(outSamples, samples * factors[step], 2.0) << "step " << step << " bits " << bits;
            EXPECT_EQ(ReadFileBytes(convertedPath).size(), result.writtenBytes);
        }
    }
}

TEST_F(ConversionJobTest, NothingIsAllocatedDuringARun) {
    if (!COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    progress.keepTexts = false;
    for (unsigned threads : {1u, conversion::AvailableProcessors()}) {
        ConversionJob::Engines().SetThreads(threads);
        for (int16_t step : {3, 4, 6}) {
            Configure(3, 1, step, 3);
            SetRecording(ToneMix16(2048 * 5 + 99, 44100));
            const long before = newCalls;
            EXPECT_TRUE(Run().ran);
            EXPECT_EQ(newCalls - before, 0) << "step " << step << ", " << threads << " threads";
        }
    }
}

// A half-block tail: only the read samples reach the pitch stage.
TEST_F(ConversionJobTest, PaddingNeverReachesTheOutput) {
    Configure(3, 1, 4, 0);  // "100%": exactly two outputs per input
    SetRecording(ToneMix16(256 * 3 + 100, 44100));
    EXPECT_EQ(Run().writtenBytes, (256u * 3 + 100) * 2 * 2);
}

// Runs in a child: files may grow to `limit` bytes only.
[[noreturn]] void ConvertWithFileSizeLimit(ConversionJob& job, uint32_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    job.request.freeDiskBytes = 50000000;
    const ConversionResult result = job.Run();
    const bool counted = result.writtenBytes == limit && ReadFileBytes(job.convertedPath).size() == limit;
    // The file is written a megabyte at a time: the refusal is seen at the
    // first, about a quarter of the way through a recording of 1.4 M samples.
    const bool stopped = job.progress.updates.size() < 50 && result.end == ConversionEnd::WriteFailed;
    std::fprintf(stderr, "ran %d counted %d stopped %d\n", result.ran, counted, stopped);
    std::_Exit(result.ran && counted && stopped ? 0 : 3);
}

// A disk that refuses writes: the run ends once the file is next written, and
// only bytes that reached the file count.
TEST_F(ConversionJobTest, RefusedWritesAreNotCounted) {
    SetRecording(ToneMix16(1400000, 44100));
    EXPECT_EXIT(ConvertWithFileSizeLimit(*this, 10000), ::testing::ExitedWithCode(0), "ran 1 counted 1 stopped 1");

    request.convertedPath = "/dev/full";
    request.freeDiskBytes = 50000000;
    const ConversionResult result = Run();
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.writtenBytes, 0u);
    EXPECT_EQ(result.end, ConversionEnd::WriteFailed);
}

// A recording that can only be read in order (a pipe) converts to the same bytes.
TEST_F(ConversionJobTest, ARecordingReadThroughAPipeGivesTheSameBytes) {
    const std::vector<uint8_t> pcm = ToneMix16(44100 * 3 + 77, 44100);
    SetRecording(pcm);
    ASSERT_EQ(Run().end, ConversionEnd::Finished);
    const std::vector<uint8_t> fromFile = ReadFileBytes(convertedPath);

    const std::string pipe = TestTempDir() + "/recording.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { WriteFileBytes(pipe, pcm); });
    request.recordingPath = pipe.c_str();
    ClearPitchHistory();
    const ConversionResult result = Run();
    // A run that never opened the pipe must not leave the writer waiting for a reader.
    if (!result.ran) close(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    std::remove(pipe.c_str());
    EXPECT_EQ(result.end, ConversionEnd::Finished);
    EXPECT_EQ(ReadFileBytes(convertedPath), fromFile);
}

// The recording file shrinks during the run: the conversion ends where its
// samples did, as if it had been that long from the start.
TEST_F(ConversionJobTest, ARecordingCutShortDuringTheRunEndsWhereItsSamplesDo) {
    // One thread reads each piece only when it converts it.
    ConversionJob::Engines().SetThreads(1);
    const std::vector<uint8_t> pcm = ToneMix16(32768 * 6, 44100);
    constexpr uint32_t kKept = 40000;  // inside the second piece
    SetRecording(std::vector<uint8_t>(pcm.begin(), pcm.begin() + kKept * 2));
    ASSERT_EQ(Run().end, ConversionEnd::Finished);
    const std::vector<uint8_t> shortOne = ReadFileBytes(convertedPath);

    SetRecording(pcm);
    ClearPitchHistory();
    progress.updateCount = 0;
    progress.onUpdate = [](void* self) {
        auto* job = static_cast<ConversionJobTest*>(self);
        if (job->progress.updateCount == 1) {
            ASSERT_EQ(truncate(job->recordingPath.c_str(), kKept * 2), 0);
        }
    };
    progress.onUpdateContext = this;
    const ConversionResult result = Run();
    EXPECT_EQ(result.end, ConversionEnd::Finished);
    EXPECT_EQ(result.writtenBytes, shortOne.size());
    EXPECT_EQ(ReadFileBytes(convertedPath), shortOne);
}

// A recording that fails to read (here a folder, which opens but gives an
// error at the first read) is not a finished conversion of an empty one.
TEST_F(ConversionJobTest, AReadErrorIsNotAFinishedConversion) {
    const std::string folder = TestTempDir() + "/recording.folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    request.recordingPath = folder.c_str();
    request.recordedBytes = 512 * 4;
    for (auto engine : {conversion::ConversionEngine::Classic, conversion::ConversionEngine::Studio}) {
        request.engine = engine;
        const ConversionResult result = Run();
        EXPECT_TRUE(result.ran) << static_cast<int>(engine);
        EXPECT_EQ(result.end, ConversionEnd::ReadFailed) << static_cast<int>(engine);
        EXPECT_EQ(result.writtenBytes, 0u) << static_cast<int>(engine);
    }
    rmdir(folder.c_str());
}

}  // namespace
