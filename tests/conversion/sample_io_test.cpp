// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "conversion/avx2_kernels.h"
#include "conversion/get_send.h"
#include "tests/conversion/conversion_fixture.h"

namespace {

std::vector<float> ReadAll(const std::vector<uint8_t>& bytes, int sampleBytes) {
    const std::string path = TestTempDir() + "/read.pcm";
    WriteFileBytes(path, bytes);
    // As one block first; it must agree with the sample-at-a-time reads below.
    std::vector<float> block(bytes.size() + 1);
    {
        auto io = std::make_unique<conversion::GETSEND>();
        EXPECT_TRUE(io->OpenSource(path.c_str()));
        io->SetSourceSampleBytes(sampleBytes);
        block.resize(io->ReadSamples(block.data(), static_cast<uint32_t>(block.size())));
    }
    auto owned = std::make_unique<conversion::GETSEND>();  // too large for the stack
    conversion::GETSEND& io = *owned;
    EXPECT_TRUE(io.OpenSource(path.c_str()));
    io.SetSourceSampleBytes(sampleBytes);
    std::vector<float> values;
    for (;;) {
        bool more = true;
        const float v = io.ReadSample(more);
        if (!more) {
            EXPECT_EQ(v, 0.0f);
            break;
        }
        values.push_back(v);
    }
    io.CloseSource();
    EXPECT_EQ(io.source, nullptr);
    EXPECT_EQ(block, values);
    return values;
}

// Writes one sample at a time and as one block; both must give the same bytes.
std::vector<uint8_t> WriteAll(const std::vector<float>& values, int sampleBytes) {
    std::vector<uint8_t> results[2];
    for (int blockwise = 0; blockwise < 2; ++blockwise) {
        const std::string path = TestTempDir() + "/write.pcm";
        auto io = std::make_unique<conversion::GETSEND>();
        EXPECT_TRUE(io->OpenTarget(path.c_str()));
        io->SetTargetSampleBytes(sampleBytes);
        if (blockwise) {
            EXPECT_EQ(io->WriteSamples(values.data(), static_cast<uint32_t>(values.size())), values.size());
        } else {
            for (float v : values) EXPECT_TRUE(io->WriteSample(v));
        }
        EXPECT_EQ(io->CloseTarget(), static_cast<int64_t>(values.size()) * sampleBytes);
        results[blockwise] = ReadFileBytes(path);
    }
    EXPECT_EQ(results[0], results[1]);
    return results[0];
}

TEST(SampleIo, ReadsBothWidthsOnTheSixteenBitScale) {
    EXPECT_EQ(ReadAll({0x80, 0x00, 0xFF}, 1), (std::vector<float>{0.0f, -32768.0f, 32512.0f}));
    EXPECT_EQ(ReadAll({0x34, 0x12, 0x00, 0x80}, 2), (std::vector<float>{4660.0f, -32768.0f}));
    // A trailing half sample is the end of the data.
    EXPECT_EQ(ReadAll({0x01, 0x00, 0xFF, 0xFF, 0x7F}, 2), (std::vector<float>{1.0f, -1.0f}));
    EXPECT_TRUE(ReadAll({}, 1).empty());
}

TEST(SampleIo, WritesTruncatedAndClippedSamples) {
    EXPECT_EQ(WriteAll({0.0f, -1.0f, 255.9f, 256.0f, 32767.0f, 40000.0f, -32768.0f, -40000.0f}, 1),
              (std::vector<uint8_t>{0x80, 0x7F, 0x80, 0x81, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(WriteAll({40000.0f, -40000.0f, -32768.0f, -0.9f, 1.9f, 32767.0f, -1.0f, 0.0f, 40000.0f}, 2),
              (std::vector<uint8_t>{0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x7F, 0xFF,
                                    0xFF, 0x00, 0x00, 0xFF, 0x7F}));
}

// Long blocks take the vector paths; each value must come out as it does
// alone, the edges of the range and values that are not numbers included.
TEST(SampleIo, LongBlocksClipAsSingleSamplesDo) {
    const float edges[] = {40000.0f, -40000.0f, -32768.0f, -32768.5f, 32767.0f, 32767.9f, -32767.5f,
                           std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), -0.9f, 1.9f, -0.0f, 255.9f, 256.0f, -1.0f, -129.0f};
    std::vector<float> values;
    for (int i = 0; i < 101; ++i) values.push_back(edges[(i * 7) % (sizeof edges / sizeof edges[0])]);
    const bool saved = conversion::useAvx2;
    for (bool avx2 : {false, saved}) {
        conversion::useAvx2 = avx2;
        for (int width : {1, 2}) EXPECT_EQ(WriteAll(values, width).size(), values.size() * width) << avx2;
    }
    conversion::useAvx2 = saved;
}

TEST(SampleIo, ReadThenWriteGivesTheSameBytes) {
    std::vector<uint8_t> all8(256), all16;
    for (int b = 0; b < 256; ++b) all8[b] = static_cast<uint8_t>(b);
    for (int s = -32768; s <= 32767; s += 257) {
        all16.push_back(static_cast<uint8_t>(s & 0xFF));
        all16.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    EXPECT_EQ(WriteAll(ReadAll(all8, 1), 1), all8);
    EXPECT_EQ(WriteAll(ReadAll(all16, 2), 2), all16);
}

// Samples inside another file: only their span is read, and a target opened
// at an offset keeps what lies before it.
TEST(SampleIo, SamplesInsideOtherFiles) {
    const std::string path = TestTempDir() + "/inside.pcm";
    WriteFileBytes(path, {'h', 'e', 'a', 'd', 0x34, 0x12, 0x00, 0x80, 0x01, 0x00, 't', 'a', 'i', 'l'});
    auto io = std::make_unique<conversion::GETSEND>();
    ASSERT_TRUE(io->OpenSourceAt(path.c_str(), 4, 5));  // a trailing half sample is the end here too
    io->SetSourceSampleBytes(2);
    float values[8];
    EXPECT_EQ(io->ReadSamples(values, 8), 2u);
    EXPECT_EQ(values[0], 4660.0f);
    EXPECT_EQ(values[1], -32768.0f);
    bool more = true;
    io->ReadSample(more);
    EXPECT_FALSE(more);
    io->CloseSource();
    ASSERT_TRUE(io->OpenSourceAt(path.c_str(), 4, 6));
    for (float expected : {4660.0f, -32768.0f, 1.0f}) {
        EXPECT_EQ(io->ReadSample(more), expected);
        EXPECT_TRUE(more);
    }
    io->ReadSample(more);
    EXPECT_FALSE(more);
    io->CloseSource();

    const platform::files::FileHandle file = platform::files::OpenReadWrite(path);
    ASSERT_NE(file, platform::files::kInvalidFile);
    ASSERT_TRUE(io->OpenTargetAt(file, 4));
    io->SetTargetSampleBytes(2);
    const float out[2] = {1.0f, -1.0f};
    EXPECT_EQ(io->WriteSamples(out, 2), 2u);
    EXPECT_EQ(io->CloseTarget(), 10);  // what the file holds from the offset on
    EXPECT_TRUE(platform::files::Close(file));
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'h', 'e', 'a', 'd', 0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 't',
                                                         'a', 'i', 'l'}));
}

// Long runs reach the file cut where its boundaries fall, with the rest held
// for the next run: whatever the target and wherever the samples start, the
// file must get every run in order, flushes and short runs between them.
TEST(SampleIo, RunsOfEveryLengthReachTheFileInOrder) {
    // 0: a flush; kStream: a flush of the stream alone. Some runs cross the
    // megabyte boundaries the file is written at; in a file of its own, the
    // one after the megabyte-long run ends on one.
    constexpr uint32_t kStream = ~0u;
    const uint32_t runs[] = {3, 40000, 32768, 0, 100001, 5, 65536, kStream, 600000, 33000, 0, 1, 70000, kStream,
                             32767, 32768, 1u << 20, 41727, kStream, 3, 0};
    std::vector<uint8_t> expected;
    for (uint32_t samples : runs) {
        if (samples == kStream) continue;
        for (uint32_t i = 0; i < 2 * samples; ++i) expected.push_back(static_cast<uint8_t>(expected.size() * 7 / 3));
    }
    const std::vector<uint8_t> head = {'R', 'I', 'F', 'F', 0, 1, 2};  // an odd start
    enum Kind { kFile, kInsideFile, kPipe };
    for (Kind kind : {kFile, kInsideFile, kPipe}) {
        SCOPED_TRACE(kind);
        const std::string path = TestTempDir() + "/runs.pcm";
        auto io = std::make_unique<conversion::GETSEND>();
        platform::files::FileHandle file = platform::files::kInvalidFile;
        int ends[2] = {-1, -1};
        std::vector<uint8_t> piped;
        std::thread reader;
        if (kind == kInsideFile) {
            WriteFileBytes(path, head);
            file = platform::files::OpenReadWrite(path);
            ASSERT_TRUE(io->OpenTargetAt(file, head.size()));
        } else if (kind == kPipe) {
            ASSERT_EQ(pipe(ends), 0);
            reader = std::thread([&] {
                uint8_t chunk[4096];
                for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) piped.insert(piped.end(), chunk, chunk + n);
            });
            ASSERT_TRUE(io->OpenTarget(("/proc/self/fd/" + std::to_string(ends[1])).c_str()));
            close(ends[1]);
        } else {
            ASSERT_TRUE(io->OpenTarget(path.c_str()));
        }
        io->SetTargetSampleBytes(2);
        size_t at = 0;
        for (uint32_t samples : runs) {
            if (samples == 0 || samples == kStream) {
                EXPECT_TRUE(samples == 0 ? io->FlushTarget() : io->FlushStream());
                continue;
            }
            EXPECT_EQ(io->WriteEncoded(expected.data() + at, samples), samples);
            at += 2 * samples;
        }
        const int64_t held = io->CloseTarget();
        if (kind == kPipe) {
            reader.join();
            close(ends[0]);
            EXPECT_EQ(held, -1);
            EXPECT_EQ(piped, expected);
            continue;
        }
        EXPECT_EQ(held, static_cast<int64_t>(expected.size()));
        std::vector<uint8_t> whole = kind == kInsideFile ? head : std::vector<uint8_t>{};
        whole.insert(whole.end(), expected.begin(), expected.end());
        EXPECT_EQ(ReadFileBytes(path), whole);
        if (file != platform::files::kInvalidFile) {
            EXPECT_TRUE(platform::files::Close(file));
        }
    }
}

// A device that takes nothing: a run that reaches a megabyte boundary is
// refused at once, and what a short run left carried fails when it is handed
// over, by a flush or the close.
TEST(SampleIo, AFullDeviceRefusesRunsOfEveryLength) {
    std::vector<uint8_t> bytes(2 * 600000, 1);
    for (bool flushed : {true, false}) {
        SCOPED_TRACE(flushed);
        auto io = std::make_unique<conversion::GETSEND>();
        ASSERT_TRUE(io->OpenTarget("/dev/full"));
        io->SetTargetSampleBytes(2);
        EXPECT_EQ(io->WriteEncoded(bytes.data(), 600000), 0u);
        EXPECT_EQ(io->WriteEncoded(bytes.data(), 40000), 40000u);  // carried
        EXPECT_TRUE(io->FlushStream());
        if (flushed) {
            EXPECT_FALSE(io->FlushTarget());
        }
        EXPECT_EQ(io->CloseTarget(), 0);
    }
}

TEST(SampleIo, OpenFailures) {
    auto owned = std::make_unique<conversion::GETSEND>();
    conversion::GETSEND& io = *owned;
    EXPECT_FALSE(io.OpenSource((TestTempDir() + "/missing.pcm").c_str()));
    EXPECT_FALSE(io.OpenTarget((TestTempDir() + "/no/such/folder.pcm").c_str()));
    EXPECT_EQ(io.source, nullptr);
    EXPECT_EQ(io.target, nullptr);
}

}  // namespace
