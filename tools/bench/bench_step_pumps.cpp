// SPDX-License-Identifier: GPL-3.0-or-later
// How long the event loop waits while a climb converts its next step. The
// step is converted on the program's one thread while the step before it
// plays; the playback is fed only when the conversion lets the pending events
// run, and a queued buffer lasts 0.726 s at 44100 Hz 16-bit (64000 bytes). So
// the longest stretch between two of those moments must stay well below it.
// For each engine and step: the whole conversion's wall time, the longest
// wait between event pumps and its share of one buffer's playing time.
//
// Usage: bench_step_pumps [seconds of passage, default 20]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "conversion/stretch_table.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBufferSeconds = 64000.0 / 88200.0;

class TimedProgress final : public conversion::ProgressWindow {
public:
    void OpenProgressWindow(const char*) override { last_ = Clock::now(); }
    void SetProgressText(const char*) override { Mark(); }
    bool Cancelled() const override { return false; }
    void CloseProgressWindow() override { Mark(); }
    double LongestSeconds() const { return longest_; }
    int Pumps() const { return pumps_; }

private:
    void Mark() {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
        last_ = now;
        ++pumps_;
    }
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
    int pumps_ = 0;
};

// A passage with notes that change, so that both engines find their attacks.
std::vector<uint8_t> Passage(double seconds) {
    const uint32_t samples = static_cast<uint32_t>(seconds * 44100);
    std::vector<uint8_t> bytes(2 * samples);
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = i / 44100.0;
        const double hz = 220.0 * std::pow(2.0, static_cast<int>(t * 4) % 12 / 12.0);
        const double envelope = std::exp(-3.0 * std::fmod(t, 0.25));
        const auto v = static_cast<int16_t>(12000.0 * envelope * std::sin(2 * M_PI * hz * t));
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string recording, converted;
    if (!platform::files::CreateTempFile(dir, "lnt", recording) ||
        !platform::files::CreateTempFile(dir, "fft", converted)) {
        std::fprintf(stderr, "bench_step_pumps: no temporary files in %s\n", dir.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = Passage(seconds);
    const platform::files::FileHandle f = platform::files::Create(recording);
    platform::files::Write(f, bytes.data(), static_cast<uint32_t>(bytes.size()));
    platform::files::Close(f);

    conversion::StretchTable table{};
    conversion::FftSizeRow fftSizes[4]{};
    conversion::FillStretchTable(table);
    conversion::FillFftSizes(fftSizes);
    conversion::SetConversionThreads(0);
    std::printf("a %.0f s passage at 44100 Hz 16-bit; one queued buffer plays %.3f s\n", seconds, kBufferSeconds);
    std::printf("%-8s %-5s %8s %10s %8s %14s %10s\n", "engine", "step", "made s", "convert s", "pumps",
                "longest wait s", "of buffer");
    for (auto engine : {conversion::ConversionEngine::Classic, conversion::ConversionEngine::Studio}) {
        for (int16_t step = 3; step >= 0; --step) {
            conversion::ConversionRequest request;
            conversion::SelectConversionParameters(request, table, fftSizes, 3, 1, *conversion::StepFromIndex(step), 1);
            request.engine = engine;
            request.recordingPath = recording.c_str();
            request.convertedPath = converted.c_str();
            request.recordedBytes = static_cast<uint32_t>(bytes.size());
            request.bytesPerSample = 2;
            request.freeDiskBytes = 0xFFFFFFFFu;
            TimedProgress progress;
            const Clock::time_point began = Clock::now();
            const conversion::ConversionResult result = conversion::RunConversionJob(request, progress);
            const double took = std::chrono::duration<double>(Clock::now() - began).count();
            std::printf("%-8s %-5s %8.2f %10.3f %8d %14.3f %9.1f%%\n",
                        engine == conversion::ConversionEngine::Classic ? "Classic" : "Studio",
                        conversion::StepName(result.step),
                        result.writtenBytes / 88200.0, took,
                        progress.Pumps(), progress.LongestSeconds(), 100.0 * progress.LongestSeconds() / kBufferSeconds);
        }
    }
    platform::files::Delete(recording);
    platform::files::Delete(converted);
    return 0;
}
