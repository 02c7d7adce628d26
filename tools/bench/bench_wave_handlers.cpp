// SPDX-License-Identifier: GPL-3.0-or-later
// The work of the MM_WIM_DATA and MM_WOM_DONE handlers at 44100 Hz 16-bit: one
// file operation and one hand-back each. The counter "percent_of_buffer" is the
// handler's wall time as a percentage of the playing time of the buffer it
// handles (64000 bytes, 0.726 s); the goal is below 1 %. A summary in percent
// follows the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/wave_device.h"
#include "wave/wave_player.h"

namespace {

// Accepts everything at once and completes nothing: only the engine's own
// work is measured.
struct WaveSink {};
class NullWaveBackend : public platform::WaveBackend {
public:
    int InputDeviceCount() override { return 1; }
    int InOpen(platform::WaveIn* d, const platform::WaveFormat*, platform::WindowHandle) override {
        *d = reinterpret_cast<platform::WaveIn>(&sink_);
        return 0;
    }
    int InPrepareHeader(platform::WaveIn, platform::WaveHeader*) override { return 0; }
    int InUnprepareHeader(platform::WaveIn, platform::WaveHeader*) override { return 0; }
    int InAddBuffer(platform::WaveIn, platform::WaveHeader* h) override {
        queued[next++ % 2] = h;
        return 0;
    }
    int InStart(platform::WaveIn) override { return 0; }
    int InReset(platform::WaveIn) override { return 0; }
    int InClose(platform::WaveIn) override { return 0; }
    int OutOpen(platform::WaveOut* d, const platform::WaveFormat*, platform::WindowHandle) override {
        *d = reinterpret_cast<platform::WaveOut>(&sink_);
        return 0;
    }
    int OutPrepareHeader(platform::WaveOut, platform::WaveHeader*) override { return 0; }
    int OutUnprepareHeader(platform::WaveOut, platform::WaveHeader*) override { return 0; }
    int OutWrite(platform::WaveOut, platform::WaveHeader*) override { return 0; }
    int OutReset(platform::WaveOut) override { return 0; }
    int OutClose(platform::WaveOut) override { return 0; }

    // The two buffers last queued for recording, oldest first at `next`.
    platform::WaveHeader* queued[2] = {nullptr, nullptr};
    unsigned next = 0;

private:
    WaveSink sink_;
};

constexpr double kBufferSeconds = 64000.0 / 88200.0;

// An engine at 44100 Hz 16-bit with its resources. The engine draws nothing
// and its completions are handed to it here, so it needs no window.
struct Engine {
    NullWaveBackend devices;
    wave::WavePlayer player{nullptr};

    Engine() {
        platform::InstallWaveBackend(&devices);
        player.Initialize();
        player.AllocExtraBuffer();
        wave::WaveSettings settings;
        settings.rateIndex = 3;
        settings.bitsIndex = 1;
        player.ApplySettings(settings);
    }
    ~Engine() {
        player.ReleaseResources();
        player.FreeExtraBuffer();
    }
};

// Mean wall time of one handler, by benchmark name, for the summary.
std::map<std::string, double>& Means() {
    static std::map<std::string, double> means;
    return means;
}

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, const std::string& name, Clock::duration spent) {
    if (state.iterations() == 0) return;
    const double seconds = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    Means()[name] = seconds;
    state.counters["percent_of_buffer"] = 100.0 * seconds / kBufferSeconds;
}

// Append a full buffer to the recording file and hand it back, as the
// device's completion does.
void BM_InputBufferFull(benchmark::State& state) {
    Engine engine;
    wave::WavePlayer& w = engine.player;
    w.StartRecording();
    int sinceRewind = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        platform::WaveHeader* returned = engine.devices.queued[engine.devices.next % 2];
        std::memset(returned->data, 0x11, wave::kWaveBufferBytes);
        returned->bytesRecorded = wave::kWaveBufferBytes;
        const Clock::time_point begin = Clock::now();
        w.OnInputData(returned);
        spent += Clock::now() - begin;
        if (w.State() != wave::WaveState::Recording) {
            state.SkipWithError("the recording ended");
            break;
        }
        if (++sinceRewind == 500) {
            sinceRewind = 0;
            // Keep the file at a few tens of megabytes: a new recording.
            state.PauseTiming();
            w.StopRecording();
            w.OnInputData(nullptr);
            w.StartRecording();
            state.ResumeTiming();
        }
    }
    Report(state, "MM_WIM_DATA: write 64000 bytes, hand back", spent);
    w.StopRecording();
    w.OnInputData(nullptr);
}

// Refill a played buffer from a ten-second file, cycled so it never runs out.
void BM_OutputBufferDone(benchmark::State& state) {
    Engine engine;
    wave::WavePlayer& w = engine.player;
    const bool realPitch = state.range(0) != 0;
    wave::WaveSettings settings = w.Settings();
    settings.playback = realPitch ? wave::PlaybackMode::RealPitch : wave::PlaybackMode::OctaveDown;
    w.ApplySettings(settings);
    // A ten-second recording, and a converted file of the same bytes.
    w.StartRecording();
    for (int i = 0; i < 14; ++i) {
        platform::WaveHeader* returned = engine.devices.queued[engine.devices.next % 2];
        std::memset(returned->data, 0x33, wave::kWaveBufferBytes);
        returned->bytesRecorded = wave::kWaveBufferBytes;
        w.OnInputData(returned);
    }
    w.StopRecording();
    w.OnInputData(nullptr);
    const uint32_t bytes = w.File(0).length;
    std::vector<uint8_t> block(wave::kWaveBufferBytes, 0x33);
    const platform::files::FileHandle f = platform::files::Create(w.File(1).path);
    for (uint32_t done = 0; done < bytes; done += wave::kWaveBufferBytes)
        platform::files::Write(f, block.data(), wave::kWaveBufferBytes);
    platform::files::Close(f);
    conversion::ConversionResult made;
    made.ran = true;
    made.writtenBytes = bytes;
    made.end = conversion::ConversionEnd::Finished;
    w.TakeConvertedFile(conversion::kFirstRunStep, made);
    w.ToggleCycle();
    w.SetSection(0, bytes);
    w.StartPlaying();
    if (w.State() != wave::WaveState::Playing) state.SkipWithError("the playback did not start");
    Clock::duration spent{};
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        w.OnOutputDone();
        spent += Clock::now() - begin;
    }
    Report(state, realPitch ? "MM_WOM_DONE: Real Pitch refill and send" : "MM_WOM_DONE: Octave Down refill and send",
           spent);
    w.StopPlaying();
}

}  // namespace

BENCHMARK(BM_InputBufferFull)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputBufferDone)->Arg(1)->Arg(0)->ArgName("playFile")->UseRealTime()->Unit(benchmark::kMicrosecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nHandler time as a share of one buffer's playing time (%.1f ms at 44100 Hz 16-bit):\n",
                1000.0 * kBufferSeconds);
    for (const auto& [name, seconds] : Means())
        std::printf("  %-45s %8.2f us  %.4f %%\n", name.c_str(), 1e6 * seconds, 100.0 * seconds / kBufferSeconds);
    return 0;
}
