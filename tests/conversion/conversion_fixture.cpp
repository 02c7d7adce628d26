// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/conversion/conversion_fixture.h"

#include "conversion/worker_pool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Gives the conversion tests their files, synthetic audio and a ready request. SetUp derives both
// file paths from the running test's name, fills the tables, then configures the request from
// them; a test can configure again before SetRecording stores its samples and Run converts them.
// The engines are a single static object that outlives each test, so SetUp clears the pitch
// history and sets the thread count, and TearDown drops back to one thread.
std::string TestTempDir() {
    static std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lnt-conv-test-XXXXXX";
        // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) std::abort();
        return std::string(buffer.data());
    }();
    return dir;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ToneMix16(uint32_t samples, uint32_t rate) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples * 2);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The amplitudes add up to 21500, below 32767, so the cast to int16_t cannot overflow.
        const double v = 9000.0 * std::sin(2 * M_PI * 220.0 * t) + 6000.0 * std::sin(2 * M_PI * 330.0 * t) +
                         4000.0 * std::sin(2 * M_PI * 1250.0 * t) + 2500.0 * std::sin(2 * M_PI * 4400.0 * t);
        const auto s = static_cast<int16_t>(std::lround(v));
        bytes.push_back(static_cast<uint8_t>(s & 0xFF));
        bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<uint8_t> ToEightBit(const std::vector<uint8_t>& pcm16) {
    std::vector<uint8_t> narrow;
    // Starting at 1 picks each high byte; flipping its top bit turns signed into unsigned, so
    // silence 0x00 becomes 0x80 and 0xFF becomes 0x7F.
    for (size_t i = 1; i < pcm16.size(); i += 2) narrow.push_back(static_cast<uint8_t>(pcm16[i] ^ 0x80));
    return narrow;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

void ConversionJob::SetUp() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    // Other characters, such as a slash, would change the path: "Case/0" becomes "Case_0".
    for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    recordingPath = TestTempDir() + "/" + safe + ".lnt";
    convertedPath = TestTempDir() + "/" + safe + ".fft";
    conversion::FillStretchTable(stretchTable);
    conversion::FillFftSizes(fftSizes);
    request.recordingPath = recordingPath.c_str();
    request.convertedPath = convertedPath.c_str();
    request.freeDiskBytes = 0xFFFFFFFFu;
    request.engine = conversion::ConversionEngine::Classic;  // these tests pin the Classic engine
    // These are table indexes, so the tables must be filled first. The tests treat them as 44100
    // Hz, 16 bits, a stretch of about 1.4983 and blocks of 512 samples.
    Configure(3, 1, 3, 1);
    // Every processor, as the program runs it; obtained before the test's runs.
    ConversionJob::Engines().SetThreads(conversion::AvailableProcessors());
    ClearPitchHistory();
}

void ConversionJob::TearDown() {
    // No helpers left for tests that fork.
    ConversionJob::Engines().SetThreads(1);
    std::remove(recordingPath.c_str());
    std::remove(convertedPath.c_str());
}

conversion::ConversionEngines& ConversionJob::Engines() {
    static conversion::ConversionEngines engines;
    return engines;
}

void ConversionJob::Configure(int16_t rate, int16_t bits, int16_t slowDown, int16_t fftSize) {
    // The result is dereferenced directly, so slowDown must be the index of an existing step.
    Configure(rate, bits, *conversion::StepFromIndex(slowDown), fftSize);
}

void ConversionJob::Configure(int16_t rate, int16_t bits, conversion::StretchStep step, int16_t fftSize) {
    conversion::SelectConversionParameters(request, stretchTable, fftSizes, rate, bits, step, fftSize);
    const conversion::StretchRateGroup& group = stretchTable.rates[rate];
    const uint16_t width = static_cast<uint16_t>(group.widths[bits].bitsPerSample);
    format.formatTag = platform::kWaveFormatPcm;
    format.channels = 1;
    format.samplesPerSec = static_cast<uint32_t>(group.sampleRate);
    format.blockAlign = static_cast<uint16_t>(width / 8);
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    format.bitsPerSample = width;
    format.cbSize = 0;
    // Block and sample size agree only because the format is mono: 16 bits give 2 bytes, 8 bits
    // give 1.
    request.bytesPerSample = format.blockAlign;
}

void ConversionJob::SetRecording(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(recordingPath, bytes);
    // Kept equal to the file's length; the bytes must already have the configured sample width.
    request.recordedBytes = static_cast<uint32_t>(bytes.size());
}

// Tests comparing two runs byte for byte call this between them, because the shared engine keeps
// its history.
void ConversionJob::ClearPitchHistory() {
    std::memset(ConversionJob::Classic().pitchShift.history, 0, sizeof ConversionJob::Classic().pitchShift.history);
    ConversionJob::Classic().pitchShift.input = 0.0f;
}
