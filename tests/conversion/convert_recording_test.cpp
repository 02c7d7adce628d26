/*
 * Runs whole conversions on real files and checks the return value, output bytes, stored length,
 * free-space count, progress texts and end reason. A test may set block size and stretch with
 * Configure, writes its input with SetRecording, calls ConvertRecording on the shared player, then
 * reads results from player.files[1] and Progress(). The early-stop tests for space and cancelling
 * compare with OneBlockOutput, which converts one block on its own. Pitch history belongs to the
 * process, not to the player, so it must be cleared before each of two runs whose bytes are
 * compared.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "conversion/convert_recording.h"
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
// malloc(0) may return null, which would look like a failed allocation, so a request for no bytes
// asks for one. The default operator new[] calls this function, so arrays are counted too.
void* operator new(std::size_t size) {
    ++newCalls;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so both forms of delete have to end in
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

class ConvertRecordingTest : public ConversionJob {};

std::vector<std::string> Lefts(std::initializer_list<int> values) {
    std::vector<std::string> texts;
    for (int v : values) texts.push_back(std::to_string(v) + " % left!");
    return texts;
}

TEST_F(ConvertRecordingTest, ProgressForThreeAndAHalfBlocks) {
    Configure(3, 1, 3, 0);  // N = 256
    SetRecording(ToneMix16(256 * 7 / 2, 44100));
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(Progress().opened, 1);
    // The expected numbers fit steps of 100 / (whole blocks + 1): three whole blocks give 25, so
    // the window opens at 75 and the half block adds a fourth update at -25.
    EXPECT_EQ(Progress().openText, "75 % left!");
    // The counter runs one block ahead of the blocks processed.
    EXPECT_EQ(Progress().updates, Lefts({50, 25, 0, -25}));
    EXPECT_EQ(Progress().closed, 1);
    EXPECT_EQ(getSend.source, nullptr);
    EXPECT_EQ(getSend.target, nullptr);
}

TEST_F(ConvertRecordingTest, ProgressForFourWholeBlocks) {
    Configure(3, 1, 3, 0);
    SetRecording(ToneMix16(256 * 4, 44100));
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(Progress().openText, "80 % left!");
    // Steps are 100 / 5 = 20 here, and without a tail the fourth update is the last and ends at 0.
    EXPECT_EQ(Progress().updates, Lefts({60, 40, 20, 0}));
    EXPECT_EQ(LastConversionEnd(), ConversionEnd::Finished);
}

TEST_F(ConvertRecordingTest, EmptyRecording) {
    SetRecording({});
    // A stale length that the run has to replace with 0. An empty recording still counts as a run
    // that succeeded, so the result is 1 and the window opens and closes.
    player.files[1].length = 1234;
    player.freeDiskBytes = 5000000;
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(Progress().openText, "0 % left!");
    EXPECT_TRUE(Progress().updates.empty());
    EXPECT_EQ(Progress().closed, 1);
    EXPECT_EQ(player.files[1].length, 0u);
    EXPECT_EQ(player.freeDiskBytes, 5000000u);
    EXPECT_TRUE(ReadFileBytes(convertedPath).empty());
}

TEST_F(ConvertRecordingTest, FilesThatCannotBeOpened) {
    player.files[1].length = 77;
    player.freeDiskBytes = 5000000;
    // No recording file at all.
    EXPECT_EQ(ConvertRecording(player), 0);
    // A converted file that cannot be created.
    SetRecording(ToneMix16(1000, 44100));
    // The recording itself can be opened this time, so the failure comes halfway: the source must
    // be null again, and length and free space keep the values set above.
    std::snprintf(player.files[1].path, sizeof player.files[1].path, "%s/no/such/dir.fft", TestTempDir().c_str());
    EXPECT_EQ(ConvertRecording(player), 0);
    EXPECT_EQ(getSend.source, nullptr);
    EXPECT_EQ(Progress().opened, 0);
    EXPECT_EQ(player.files[1].length, 77u);
    EXPECT_EQ(player.freeDiskBytes, 5000000u);
}

// The output of one whole block, from a recording of exactly one block.
std::vector<uint8_t> OneBlockOutput(ConversionJob& job, const std::vector<uint8_t>& recording, uint32_t n,
                                    const std::string& path) {
    // Takes n samples of two bytes, so the job must be set to 16 bits and the recording must hold
    // at least n samples.
    std::vector<uint8_t> first(recording.begin(), recording.begin() + n * 2);
    WriteFileBytes(path, first);
    WavePlayer one(nullptr);
    one.format = job.player.format;
    one.rateIndex = job.player.rateIndex;
    one.bitsIndex = job.player.bitsIndex;
    one.slowDownIndex = job.player.slowDownIndex;
    one.fftSizeIndex = job.player.fftSizeIndex;
    // The largest possible value, so that the space margin cannot end this run early.
    one.freeDiskBytes = 0xFFFFFFFFu;
    one.files[0].length = n * 2;
    std::snprintf(one.files[0].path, sizeof one.files[0].path, "%s", path.c_str());
    std::snprintf(one.files[1].path, sizeof one.files[1].path, "%s.out", path.c_str());
    ConversionJob::ClearPitchHistory();
    EXPECT_EQ(ConvertRecording(one), 1);
    auto bytes = ReadFileBytes(std::string(one.files[1].path));
    EXPECT_EQ(one.files[1].length, bytes.size());
    std::remove(path.c_str());
    std::remove(one.files[1].path);
    // Drops what this helper run recorded, along with any settings such as cancelOnUpdate, so
    // callers must set those after the call.
    Progress() = FakeProgress{};
    return bytes;
}

TEST_F(ConvertRecordingTest, SpaceMarginStopsAfterOneBlock) {
    const auto recording = ToneMix16(512 * 10, 44100);
    const auto expected = OneBlockOutput(*this, recording, 512, TestTempDir() + "/one_space.lnt");
    ASSERT_GT(expected.size(), 100u);
    SetRecording(recording);
    // The helper's run left its last samples in the pitch history; without this the first output
    // bytes would differ from the expected ones.
    ClearPitchHistory();
    // Once the first block is written, 999,999 bytes are free, one short of a million, and the run
    // stops with nine blocks unread.
    player.freeDiskBytes = 1000000 + static_cast<uint32_t>(expected.size()) - 1;
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(ReadFileBytes(convertedPath), expected);
    EXPECT_EQ(player.files[1].length, expected.size());
    EXPECT_EQ(player.freeDiskBytes, 1000000u - 1);
    EXPECT_EQ(LastConversionEnd(), ConversionEnd::OutOfSpace);
    EXPECT_EQ(Progress().updates.size(), 1u);
}

TEST_F(ConvertRecordingTest, CancelDuringTheFirstUpdateKeepsTheFirstBlock) {
    const auto recording = ToneMix16(512 * 10, 44100);
    const auto expected = OneBlockOutput(*this, recording, 512, TestTempDir() + "/one_cancel.lnt");
    SetRecording(recording);
    ClearPitchHistory();
    // Cancel is pressed inside the first update, and the block that update belongs to must still
    // be in the file and in the length.
    Progress().cancelOnUpdate = 1;
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(ReadFileBytes(convertedPath), expected);
    EXPECT_EQ(player.files[1].length, expected.size());
    EXPECT_EQ(Progress().updates.size(), 1u);
    EXPECT_EQ(Progress().closed, 1);
    EXPECT_EQ(LastConversionEnd(), ConversionEnd::Cancelled);
}

TEST_F(ConvertRecordingTest, LengthFollowsTheStretchFactor) {
    const double factors[7] = {1.2135, 1.2968, 1.4142, 1.4983, 2.0, 2.5198, 2.9966};
    const uint32_t samples = 256 * 40;
    for (int16_t step = 0; step < 7; ++step) {
        for (int16_t bits = 0; bits < 2; ++bits) {
            Configure(3, bits, step, 0);
            std::vector<uint8_t> recording = ToneMix16(samples, 44100);
            if (bits == 0) recording = ToEightBit(recording);
            SetRecording(recording);
            // Each run subtracts what it wrote, so the count is refilled for the check at the end
            // of the loop.
            player.freeDiskBytes = 0xFFFFFFFFu;
            ASSERT_EQ(ConvertRecording(player), 1);
            const uint32_t outSamples = player.files[1].length / BytesPerSample();
            // At step 4 the 10240 input samples become 20480 and at step 6 about 30685; the slack
            // of two samples allows for rounding at the end.
            EXPECT_NEAR(outSamples, samples * factors[step], 2.0) << "step " << step << " bits " << bits;
            EXPECT_EQ(ReadFileBytes(convertedPath).size(), player.files[1].length);
            EXPECT_EQ(player.freeDiskBytes, 0xFFFFFFFFu - player.files[1].length);
        }
    }
}

TEST_F(ConvertRecordingTest, NothingIsAllocatedDuringARun) {
    if (!COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under a sanitizer";
    // Keeping texts would allocate strings inside the run and spoil the count.
    Progress().keepTexts = false;
    for (int16_t step : {3, 4, 6}) {
        Configure(3, 1, step, 3);
        SetRecording(ToneMix16(2048 * 5 + 99, 44100));
        // Read only after the setup, whose own vectors allocate.
        const long before = newCalls;
        EXPECT_EQ(ConvertRecording(player), 1);
        EXPECT_EQ(newCalls - before, 0) << "step " << step;
    }
}

// A half-block tail: only the read samples reach the pitch stage.
TEST_F(ConvertRecordingTest, PaddingNeverReachesTheOutput) {
    Configure(3, 1, 4, 0);  // "100%": exactly two outputs per input
    SetRecording(ToneMix16(256 * 3 + 100, 44100));
    EXPECT_EQ(ConvertRecording(player), 1);
    // 868 samples read give 1736 outputs, or 3472 bytes; a tail padded to a full block would give
    // 4096.
    EXPECT_EQ(player.files[1].length, (256u * 3 + 100) * 2 * 2);
}

// Runs in a child: files may grow to `limit` bytes only.
[[noreturn]] void ConvertWithFileSizeLimit(ConversionJob& job, uint32_t limit) {
    // By default this signal kills the process when a file passes the limit; ignored, it lets the
    // write fail with an error that the conversion can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    job.player.freeDiskBytes = 50000000;
    const bool ran = ConvertRecording(job.player) == 1;
    const bool counted = job.player.files[1].length == limit && job.player.freeDiskBytes == 50000000 - limit &&
                         ReadFileBytes(job.convertedPath).size() == limit;
    // The input has 40 blocks, so fewer than ten updates show that the run stopped soon after the
    // refused write.
    const bool stopped = Progress().updates.size() < 10 && LastConversionEnd() == ConversionEnd::WriteFailed;
    std::fprintf(stderr, "ran %d counted %d stopped %d\n", ran, counted, stopped);
    // Leaves at once without running the exit handlers and static destructors copied from the
    // parent test program.
    std::_Exit(ran && counted && stopped ? 0 : 3);
}

// A disk that refuses writes: the run ends and only bytes that reached the file count.
TEST_F(ConvertRecordingTest, RefusedWritesAreNotCounted) {
    SetRecording(ToneMix16(512 * 40, 44100));
    EXPECT_EXIT(ConvertWithFileSizeLimit(*this, 10000), ::testing::ExitedWithCode(0), "ran 1 counted 1 stopped 1");

    // This device can be opened, but writes to it fail for lack of space, so the run starts,
    // returns 1 and counts nothing.
    std::snprintf(player.files[1].path, sizeof player.files[1].path, "/dev/full");
    player.freeDiskBytes = 50000000;
    EXPECT_EQ(ConvertRecording(player), 1);
    EXPECT_EQ(player.files[1].length, 0u);
    EXPECT_EQ(player.freeDiskBytes, 50000000u);
    EXPECT_EQ(LastConversionEnd(), ConversionEnd::WriteFailed);
}

}  // namespace
