// Speed of the conversion on 60 s of 44100 Hz 16-bit audio, as times real time,
// next to SoundTouch's soundstretch and Rubber Band on the same input when installed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "conversion/conversion_job.h"
#include "tools/convert/terminal_progress.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

struct Fixture {
    std::string dir, pcm, converted, wave, external;

    Fixture() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lnt-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) std::abort();
        dir = name.data();
        pcm = dir + "/lnt.pcm";
        converted = dir + "/fft.pcm";
        wave = dir + "/in.wav";
        external = dir + "/out.wav";

        // A tone mix: a few partials and a slow tremolo, like a held chord.
        std::vector<uint8_t> data;
        data.reserve(kRate * kSeconds * 2);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double pi2 = 2 * std::numbers::pi;
            const double v = (1.0 + 0.3 * std::sin(pi2 * 0.5 * t)) *
                             (6000 * std::sin(pi2 * 196.0 * t) + 4000 * std::sin(pi2 * 293.7 * t) +
                              3000 * std::sin(pi2 * 392.0 * t) + 1500 * std::sin(pi2 * 1568.0 * t));
            const auto s = static_cast<int16_t>(std::lround(v));
            data.push_back(static_cast<uint8_t>(s & 0xFF));
            data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
        Write(pcm, {}, data);
        std::vector<uint8_t> header;
        auto put = [&](uint32_t v, int bytes) {
            for (int b = 0; b < bytes; ++b) header.push_back(static_cast<uint8_t>(v >> (8 * b)));
        };
        auto tag = [&](const char* t) {
            for (int b = 0; b < 4; ++b) header.push_back(static_cast<uint8_t>(t[b]));
        };
        tag("RIFF"); put(36 + static_cast<uint32_t>(data.size()), 4); tag("WAVE");
        tag("fmt "); put(16, 4); put(1, 2); put(1, 2); put(kRate, 4); put(kRate * 2, 4); put(2, 2); put(16, 2);
        tag("data"); put(static_cast<uint32_t>(data.size()), 4);
        Write(wave, header, data);
    }
    ~Fixture() {
        for (const std::string& f : {pcm, converted, wave, external}) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& head, const std::vector<uint8_t>& data) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        std::fwrite(head.data(), 1, head.size(), f);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
};

Fixture& Files() {
    static Fixture fixture;
    return fixture;
}

// "50%" is slowDownIndex 3, "100%" is 4; N = 512 is fftSizeIndex 1, 2048 is 3.
void BM_ConvertRecording(benchmark::State& state) {
    Fixture& files = Files();
    conversion::StretchTable table{};
    conversion::FillStretchTable(table);
    conversion::FftSizeRow fftSizes[4]{};
    conversion::FillFftSizes(fftSizes);
    const auto slowDownIndex = static_cast<int16_t>(state.range(0));
    const auto fftSizeIndex = static_cast<int16_t>(state.range(1));
    conversion::ConversionRequest request;
    conversion::SelectConversionParameters(request, table, fftSizes, 3, 1, slowDownIndex, fftSizeIndex);
    request.recordingPath = files.pcm.c_str();
    request.convertedPath = files.converted.c_str();
    request.recordedBytes = kRate * kSeconds * 2;
    request.bytesPerSample = 2;
    request.freeDiskBytes = 0xFFFFFFFFu;
    TerminalProgress silent(false);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!conversion::RunConversionJob(request, silent).ran) state.SkipWithError("conversion failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel(std::string("ConvertRecording ") + (slowDownIndex == 3 ? "50%" : "100%") +
                   " N=" + std::to_string(256 << fftSizeIndex));
}

bool Installed(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs an external stretcher on the same input; range(0) is the stretch in percent.
void RunExternal(benchmark::State& state, const char* program, const std::string& arguments) {
    if (!Installed(program)) {
        state.SkipWithError((std::string(program) + " is not installed").c_str());
        return;
    }
    const std::string command = std::string(program) + " " + arguments + " >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the external program failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_SoundStretch(benchmark::State& state) {
    const double factor = 1.0 + state.range(0) / 100.0;
    const std::string tempo = std::to_string((1.0 / factor - 1.0) * 100.0);
    RunExternal(state, "soundstretch", "'" + Files().wave + "' '" + Files().external + "' -tempo=" + tempo);
    state.SetLabel("soundstretch " + std::to_string(state.range(0)) + "%");
}

void BM_RubberBand(benchmark::State& state) {
    const double factor = 1.0 + state.range(0) / 100.0;
    RunExternal(state, "rubberband", "-q -t " + std::to_string(factor) + " '" + Files().wave + "' '" + Files().external + "'");
    state.SetLabel("rubberband " + std::to_string(state.range(0)) + "%");
}

BENCHMARK(BM_ConvertRecording)->Args({3, 1})->Args({4, 1})->Args({3, 3})->Args({4, 3})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SoundStretch)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RubberBand)->Arg(50)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual table, then the figures as times real time and the ratios.
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            seconds_[run.report_label] = run.GetAdjustedRealTime() / 1000.0;
        }
    }
    void Print() const {
        std::printf("\n%-32s %10s %12s   (60 s of 44100 Hz 16-bit mono)\n", "run", "seconds", "x real time");
        for (const auto& [name, s] : seconds_) std::printf("%-32s %10.3f %12.1f\n", name.c_str(), s, kSeconds / s);
        std::printf("\n");
        for (const char* step : {"50%", "100%"}) {
            for (const char* n : {"512", "2048"}) {
                const std::string ours = std::string("ConvertRecording ") + step + " N=" + n;
                Ratio(ours, std::string("soundstretch ") + step);
                Ratio(ours, std::string("rubberband ") + step);
            }
        }
    }

private:
    void Ratio(const std::string& ours, const std::string& theirs) const {
        const auto a = seconds_.find(ours), b = seconds_.find(theirs);
        if (a == seconds_.end() || b == seconds_.end()) return;
        std::printf("%-28s is %6.2f times as fast as %s\n", ours.c_str(), b->second / a->second, theirs.c_str());
    }
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.Print();
    benchmark::Shutdown();
    return 0;
}
