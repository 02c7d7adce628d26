// The work of the MM_WIM_DATA and MM_WOM_DONE handlers at 44100 Hz 16-bit: one
// file operation and one hand-back each. The counter "of_buffer_time" is the
// handler's wall time as a fraction of the playing time of the buffer it
// handles (64000 bytes, 0.726 s); the goal is below 0.01.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/headless/headless_window_system.h"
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
    int InAddBuffer(platform::WaveIn, platform::WaveHeader*) override { return 0; }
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

private:
    WaveSink sink_;
};

constexpr double kBufferSeconds = 64000.0 / 88200.0;

// An engine at 44100 Hz 16-bit with its resources, on the headless window system.
struct Engine {
    NullWaveBackend devices;
    WavePlayer player{nullptr};

    Engine() {
        platform::headless::InstallHeadless();
        platform::InstallWaveBackend(&devices);
        player.rateIndex = 3;
        player.bitsIndex = 1;
        player.Initialize(nullptr);
        player.AllocExtraBuffer(nullptr);
    }
    ~Engine() {
        player.ReleaseResources();
        player.FreeExtraBuffer();
    }
};

void ReportFraction(benchmark::State& state) {
    state.counters["of_buffer_time"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBufferSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Append a full buffer to the recording file and hand it back.
void BM_InputBufferFull(benchmark::State& state) {
    Engine engine;
    WavePlayer& w = engine.player;
    w.StartRecording(nullptr);
    std::memset(w.buffers[0], 0x11, kWaveBufferBytes);
    std::memset(w.buffers[1], 0x22, kWaveBufferBytes);
    int sinceRewind = 0;
    for (auto _ : state) {
        platform::WaveHeader* returned = w.headers[w.currentBuffer];
        returned->bytesRecorded = kWaveBufferBytes;
        if (w.WriteRecordedData(returned->bytesRecorded, returned) != 0) state.SkipWithError("write failed");
        if (w.state == Recording) w.QueueRecordBuffer(nullptr);
        if (++sinceRewind == 500) {  // keep the file at a few tens of megabytes
            state.PauseTiming();
            platform::files::Close(w.files[0].handle);
            w.files[0].handle = platform::files::Create(w.files[0].path);
            sinceRewind = 0;
            state.ResumeTiming();
        }
    }
    ReportFraction(state);
    w.state = Idle;
    platform::files::Close(w.files[0].handle);
    w.files[0].handle = platform::files::kInvalidFile;
    w.waveIn = nullptr;
    w.deviceOpen = 0;
}

// Refill a played buffer from a ten-second file, cycled so it never runs out.
void BM_OutputBufferDone(benchmark::State& state) {
    Engine engine;
    WavePlayer& w = engine.player;
    w.playFile = static_cast<int16_t>(state.range(0));
    FileRecord& played = w.files[w.playFile];
    const uint32_t bytes = 10 * 88200;
    {
        const platform::files::FileHandle f = platform::files::Create(played.path);
        std::memset(w.buffers[0], 0x33, kWaveBufferBytes);
        for (uint32_t done = 0; done < bytes; done += kWaveBufferBytes)
            platform::files::Write(f, w.buffers[0], kWaveBufferBytes);
        platform::files::Close(f);
    }
    played.length = bytes;
    w.cycle = 1;
    w.sectionStart = 0;
    w.sectionEnd = bytes;
    w.StartPlaying(nullptr);
    for (auto _ : state) {
        if (w.SendPlayBuffer(nullptr) != 0) state.SkipWithError("send failed");
    }
    ReportFraction(state);
    w.StopPlaying(nullptr);
}

}  // namespace

BENCHMARK(BM_InputBufferFull)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutputBufferDone)->Arg(1)->Arg(0)->ArgName("playFile")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
