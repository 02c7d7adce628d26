// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA waveform devices for real, through ALSA's file and null plugins: an
// asoundrc whose capture PCM reads a prepared file and whose playback PCM writes
// one. No sound card is needed.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "disc/disc_player.h"
#include "platform/alsa/alsa_wave_backend.h"
#include "platform/cd_line.h"
#include "platform/clock.h"
#include "testing/headless/headless_window_system.h"

namespace {

using namespace platform;
using platform::alsa::AlsaWaveBackend;
using platform::headless::HeadlessWindowSystem;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace disc = platform::disc;

// Runs the ALSA backend against PCMs that read and write plain files, then compares those files,
// the returned headers and the arrival times with what was sent. The environment makes one
// temporary directory and ALSA configuration for the whole run. The fixture picks the PCMs through
// environment variables and collects the completion events that reach a headless window. Tests
// queue headers, dispatch events with WaitFor, then check what was seen, recorded or played. This
// path is empty until the environment is set up, so the file helpers must not be called earlier.
fs::path workDir;

fs::path OutFile() { return workDir / "played.raw"; }
fs::path InFile() { return workDir / "to_record.raw"; }

// The PCMs live in a config file of their own that includes the system's.
class AlsaFiles : public ::testing::Environment {
public:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/lentaro-alsa-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDir = pattern;
        std::ofstream conf(workDir / "asound.conf");
        conf << "</usr/share/alsa/alsa.conf>\n"
             << "pcm.lentaro_play { type file slave.pcm \"null\" file \"" << OutFile().string()
             << "\" format \"raw\" }\n"
             << "pcm.lentaro_capture { type file slave.pcm \"null\" file \"" << (workDir / "echo.raw").string()
             << "\" infile \"" << InFile().string() << "\" format \"raw\" }\n";
        // Closing flushes the text to disk before ALSA is pointed at it.
        conf.close();
        std::ofstream(InFile(), std::ios::binary).put('\x80');  // the capture PCM needs its file
        setenv("ALSA_CONFIG_PATH", (workDir / "asound.conf").c_str(), 1);
    }
    void TearDown() override {
        snd_config_update_free_global();
        fs::remove_all(workDir);
    }
};

// Registered while statics are initialised, before any test runs. GoogleTest takes ownership of
// the object, so it must not be deleted here.
const auto* const kAlsaFiles = ::testing::AddGlobalTestEnvironment(new AlsaFiles);

// With one channel a frame is a single sample: 8000 Hz at 16 bits gives an alignment of 2 and
// 16000 bytes per second, so 1600 bytes last 100 ms. The buffer sizes and time limits in the tests
// rest on this.
WaveFormat Mono(uint32_t rate, uint16_t bits) {
    const uint16_t align = bits / 8;
    return WaveFormat{kWaveFormatPcm, 1, rate, rate * align, align, bits, 0};
}

// The fixed seed gives the same bytes on every run, and noise makes a lost, repeated or swapped
// piece show up in a comparison, which silence would hide.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// A file that cannot be opened gives an empty vector, so callers see it as a size that is too
// small.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Holds a copy of the byte count from the moment of dispatch, because the header itself may be
// queued again before the test looks at it.
struct Seen {
    EventType type;
    WaveHeader* header;
    uint32_t bytes;
    Clock::duration at;  // since the test's zero
};

class AlsaWave : public ::testing::Test {
protected:
    void SetUp() override {
        ui.Reset();
        InstallWindowSystem(&ui);
        setenv("LENTARO_WAVEOUT", "lentaro_play", 1);
        setenv("LENTARO_WAVEIN", "lentaro_capture", 1);
        window = ui.CreateFromTemplate("StatusDlg", nullptr, [this](WindowHandle, const Event& e) {
            if (e.type != EventType::WaveInData && e.type != EventType::WaveOutDone &&
                e.type != EventType::WaveOutClose) {
                return false;
            }
            // Recorded before the test's own handler runs, so a handler that queues the header
            // again cannot change this entry. An event without a header counts as 0 bytes.
            seen.push_back(Seen{e.type, e.header, e.header ? e.header->bytesRecorded : 0, Clock::now() - zero});
            if (onEvent) onEvent(e);
            return true;
        });
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        unsetenv("LENTARO_WAVEOUT");
        unsetenv("LENTARO_WAVEIN");
    }

    // Dispatches posted completions until `count` have arrived (or a generous
    // minute has passed, so a fault fails the test instead of hanging it).
    bool WaitFor(size_t count) {
        const auto limit = Clock::now() + std::chrono::seconds(60);
        // Times are taken at dispatch, so polling can only make an event look later than it was.
        // That is why the tests hold them to lower bounds only.
        while (seen.size() < count && Clock::now() < limit) {
            ui.PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last round also collects events posted since the previous one, so more than `count`
        // may have been seen on return.
        ui.PumpEvents();
        return seen.size() >= count;
    }

    // Each header points into its own vector in `memory`. Calling this again, or reassigning one
    // of those vectors, leaves older pointers dangling, so it must not happen while a device holds
    // the headers.
    void MakeHeaders(size_t n, uint32_t length) {
        memory.assign(n, std::vector<uint8_t>(length, 0xEE));
        headers.assign(n, WaveHeader{});
        for (size_t i = 0; i < n; ++i) headers[i] = WaveHeader{memory[i].data(), length, 0, 0, 0};
    }

    HeadlessWindowSystem ui;
    // Declared after `ui` and therefore destroyed before it, so the window system outlives the
    // devices that were given its window.
    AlsaWaveBackend devices;
    WindowHandle window = nullptr;
    Clock::time_point zero = Clock::now();
    std::vector<Seen> seen;
    std::function<void(const Event&)> onEvent;
    std::vector<std::vector<uint8_t>> memory;
    std::vector<WaveHeader> headers;
};

TEST_F(AlsaWave, PlaysEveryByteInOrderAndNoBufferCompletesBeforeItsTime) {
    const std::vector<uint8_t> audio = RandomBytes(6 * 1600, 1);  // six 100 ms buffers, 8000 Hz 16-bit
    MakeHeaders(2, 1600);
    const WaveFormat f = Mono(8000, 16);
    WaveOut out = nullptr;
    ASSERT_EQ(devices.OutOpen(&out, &f, window), kWaveOk);
    for (auto& h : headers) ASSERT_EQ(devices.OutPrepareHeader(out, &h), kWaveOk);
    size_t sent = 0;
    auto send = [&](WaveHeader* h) {
        std::copy_n(audio.begin() + static_cast<long>(sent), 1600, h->data);
        // Drops whatever flags the last playing left and keeps only the prepared mark, so the
        // header can be written again without a new prepare.
        h->flags = kHeaderPrepared;
        ASSERT_EQ(devices.OutWrite(out, h), kWaveOk);
        sent += 1600;
    };
    // The header that has just finished takes the next 1600 bytes while the other one is playing,
    // so two headers carry all six pieces. Once `sent` reaches 9600 nothing more is queued.
    onEvent = [&](const Event& e) {
        if (e.type == EventType::WaveOutDone && sent < audio.size()) send(e.header);
    };
    // Taken before the first write, so playing cannot have begun earlier and the lower bounds
    // below hold.
    zero = Clock::now();
    send(&headers[0]);
    send(&headers[1]);
    ASSERT_TRUE(WaitFor(6));
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(seen[k].type, EventType::WaveOutDone);
        EXPECT_EQ(seen[k].header, &headers[k % 2]) << k;
        // Buffer k ends after k + 1 buffers of 100 ms: the third, k = 2, may not arrive before 300
        // ms.
        EXPECT_GE(seen[k].at, std::chrono::milliseconds(100 * (k + 1))) << k;
    }
    for (auto& h : headers) EXPECT_EQ(devices.OutUnprepareHeader(out, &h), kWaveOk);
    ASSERT_EQ(devices.OutClose(out), kWaveOk);
    ASSERT_TRUE(WaitFor(7));
    EXPECT_EQ(seen[6].type, EventType::WaveOutClose);

    const std::vector<uint8_t> played = ReadFile(OutFile());
    // The file may run on past the audio, so only its first 9600 bytes are compared.
    ASSERT_GE(played.size(), audio.size());
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), played.begin()));
}

TEST_F(AlsaWave, ResetStopsPlaybackAndReturnsEveryBufferInOrder) {
    MakeHeaders(3, 16000);  // a second each at 8000 Hz, 16-bit
    const WaveFormat f = Mono(8000, 16);
    WaveOut out = nullptr;
    ASSERT_EQ(devices.OutOpen(&out, &f, window), kWaveOk);
    for (auto& h : headers) {
        ASSERT_EQ(devices.OutPrepareHeader(out, &h), kWaveOk);
        ASSERT_EQ(devices.OutWrite(out, &h), kWaveOk);
    }
    // Meant to land inside the first one-second buffer, so that all three are still queued when
    // the close and the unprepare below are refused.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(devices.OutClose(out), kWaveErrorStillPlaying);
    EXPECT_EQ(devices.OutUnprepareHeader(out, &headers[0]), kWaveErrorStillPlaying);
    ASSERT_EQ(devices.OutReset(out), kWaveOk);
    // Right after the reset everything is back: unprepare and close work at once.
    for (auto& h : headers) {
        EXPECT_EQ(devices.OutUnprepareHeader(out, &h), kWaveOk);
        EXPECT_EQ(h.flags & kHeaderInQueue, 0u);
    }
    ASSERT_EQ(devices.OutClose(out), kWaveOk);
    // No event has been dispatched until now. The three completions and the close notice all come
    // out here, and must keep their order although the device is already closed.
    ASSERT_TRUE(WaitFor(4));
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(seen[k].type, EventType::WaveOutDone);
        EXPECT_EQ(seen[k].header, &headers[k]);
    }
    EXPECT_EQ(seen[3].type, EventType::WaveOutClose);
    // Well short of the three seconds queued.
    EXPECT_LT(ReadFile(OutFile()).size(), 3u * 16000);
}

TEST_F(AlsaWave, RecordsTheCaptureFileAndAResetReturnsThePartBuffer) {
    const std::vector<uint8_t> source = RandomBytes(16000, 2);  // two seconds at 8000 Hz, 8-bit
    {
        // The inner scope closes the stream, so all the source bytes are in the file before the
        // capture PCM opens it.
        std::ofstream f(InFile(), std::ios::binary);
        f.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    }
    ASSERT_EQ(devices.InputDeviceCount(), 1);
    // 100 ms each, but the third holds a second: the reset lands inside it
    // however late a loaded machine runs this test.
    MakeHeaders(3, 800);
    // Assigning a longer vector moves its storage, so the header has to be rebuilt on the next
    // line to point at the new bytes.
    memory[2].assign(8000, 0xEE);
    headers[2] = WaveHeader{memory[2].data(), 8000, 0, 0, 0};
    const WaveFormat f = Mono(8000, 8);
    WaveIn in = nullptr;
    ASSERT_EQ(devices.InOpen(&in, &f, window), kWaveOk);
    for (auto& h : headers) {
        ASSERT_EQ(devices.InPrepareHeader(in, &h), kWaveOk);
        ASSERT_EQ(devices.InAddBuffer(in, &h), kWaveOk);
    }
    std::vector<uint8_t> recorded;
    // Appends in dispatch order. No header is queued again in this test, so its bytes are still
    // intact when the event is handled.
    onEvent = [&](const Event& e) { recorded.insert(recorded.end(), e.header->data, e.header->data + e.header->bytesRecorded); };
    zero = Clock::now();
    ASSERT_EQ(devices.InStart(in), kWaveOk);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_GE(seen[0].at, std::chrono::milliseconds(100));
    EXPECT_GE(seen[1].at, std::chrono::milliseconds(200));
    // At 8000 bytes per second this puts roughly 400 bytes or more into the third buffer, far from
    // its 8000, so the reset returns it part filled.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(devices.InReset(in), kWaveOk);
    ASSERT_TRUE(WaitFor(3));
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(seen[k].header, &headers[k]);
    EXPECT_EQ(seen[0].bytes, 800u);
    EXPECT_EQ(seen[1].bytes, 800u);
    EXPECT_LT(seen[2].bytes, 8000u);
    for (auto& h : headers) EXPECT_EQ(devices.InUnprepareHeader(in, &h), kWaveOk);
    ASSERT_EQ(devices.InClose(in), kWaveOk);

    // The joined buffers must equal the start of the source, which shows that no byte was lost or
    // repeated between buffers or at the reset.
    ASSERT_EQ(recorded.size(), 1600u + seen[2].bytes);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), source.begin()));
}

TEST_F(AlsaWave, InputDevicesFollowLentaroWavein) {
    struct Case {
        const char* value;  // nullptr: unset
        int devices;
    };
    // An unset variable and "cd" both give one device, while an unknown PCM gives none and makes
    // the open fail. `devices` exists before these changes, so the variable has to be read at call
    // time, not at construction.
    const Case cases[] = {{nullptr, 1}, {"cd", 1}, {"lentaro_capture", 1}, {"no_such_pcm", 0}};
    const WaveFormat f = Mono(11025, 16);
    for (const Case& c : cases) {
        if (c.value) {
            setenv("LENTARO_WAVEIN", c.value, 1);
        } else {
            unsetenv("LENTARO_WAVEIN");
        }
        EXPECT_EQ(devices.InputDeviceCount(), c.devices) << (c.value ? c.value : "unset");
        WaveIn in = nullptr;
        const int rc = devices.InOpen(&in, &f, window);
        EXPECT_EQ(rc, c.devices ? kWaveOk : kWaveErrorNoDevice);
        if (rc == kWaveOk) {
            EXPECT_EQ(devices.InClose(in), kWaveOk);
        }
    }
    setenv("LENTARO_WAVEOUT", "no_such_pcm", 1);
    WaveOut out = nullptr;
    EXPECT_NE(devices.OutOpen(&out, &f, window), kWaveOk);
}

TEST_F(AlsaWave, TheCdLineIsRecordedAtTheRequestedRate) {
    unsetenv("LENTARO_WAVEIN");
    // A player thread writes 440 Hz into the line in 10 ms pieces, 40 ms ahead of
    // the clock, as the disc player does.
    std::atomic<bool> stop{false};
    CdLine::Instance().SetPlaying(true);
    std::thread player([&] {
        const auto start = Clock::now();
        uint64_t frame = 0;
        int16_t piece[2 * 441];
        while (!stop) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            // Works out the frame the line should have reached: 10000 microseconds make 441
            // frames, and 4 * 441 adds the 40 ms lead. At the start four pieces are therefore
            // written without a pause.
            if (frame < static_cast<uint64_t>(elapsed) * 441 / 10000 + 4 * 441) {
                for (int i = 0; i < 441; ++i, ++frame) {
                    // The phase comes from the running frame count and not from the index in the
                    // piece, so the sine goes on smoothly from one piece to the next.
                    const double s = std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(frame) / 44100);
                    piece[2 * i] = piece[2 * i + 1] = static_cast<int16_t>(std::lrint(9000 * s));
                }
                CdLine::Instance().Write(piece, 441);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    });
    MakeHeaders(2, 22050);  // half a second each at 22050 Hz, 16-bit
    const WaveFormat f = Mono(22050, 16);
    WaveIn in = nullptr;
    ASSERT_EQ(devices.InOpen(&in, &f, window), kWaveOk);
    for (auto& h : headers) {
        ASSERT_EQ(devices.InPrepareHeader(in, &h), kWaveOk);
        ASSERT_EQ(devices.InAddBuffer(in, &h), kWaveOk);
    }
    ASSERT_EQ(devices.InStart(in), kWaveOk);
    // Kept and asserted only after the join: returning with the thread still joinable would end
    // the whole process.
    const bool done = WaitFor(2);
    stop = true;
    player.join();
    CdLine::Instance().SetPlaying(false);
    ASSERT_TRUE(done);
    for (auto& h : headers) EXPECT_EQ(devices.InUnprepareHeader(in, &h), kWaveOk);
    ASSERT_EQ(devices.InClose(in), kWaveOk);

    // The second half second: rising zero crossings give the pitch.
    const uint8_t* b = memory[1].data();
    int crossings = 0;
    double first = -1, last = -1;
    int16_t prev = static_cast<int16_t>(b[0] | b[1] << 8);
    double peak = 0;
    for (size_t i = 1; i < 11025; ++i) {
        const int16_t s = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
        peak = std::max(peak, std::abs(static_cast<double>(s)));
        if (prev < 0 && s >= 0) {
            // Places the crossing between two samples by a straight line: from -300 to 100 it lies
            // 0.75 of a sample after the earlier one. Whole-sample positions would make the pitch
            // less exact.
            const double t = static_cast<double>(i - 1) + prev / static_cast<double>(prev - s);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
        prev = s;
    }
    ASSERT_GT(crossings, 100);
    // n crossings span n - 1 periods. Half a second of 440 Hz has about 220 of them, so 219
    // periods over some 10975 samples give 440.
    EXPECT_NEAR((crossings - 1) * 22050.0 / (last - first), 440.0, 1.0);
    EXPECT_NEAR(peak, 9000, 300);
}

TEST_F(AlsaWave, TheDiscPlaysAtALiveSpeedAndPitchOnTheSteadyClock) {
    setenv("LENTARO_CDOUT", "lentaro_play", 1);
    // Earlier tests play into the same file; removing it leaves only this test's sound to measure.
    fs::remove(OutFile());
    Clock::duration took{};
    {
        auto player = disc::CreateDemoDiscPlayer(SteadyClock());
        uint32_t id = 0;
        ASSERT_EQ(player->Open(&id), 0);
        ASSERT_EQ(player->SetTimeFormat(id, kTimeFormatTmsf), 0);
        // Half speed and 1200 cents up: the source should take twice as long, and its 440 Hz
        // should sound at 880.
        ASSERT_EQ(player->SetLive(id, 50, 1200), 0);
        ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 10, 0)), 0);
        const uint64_t from = player->PositionFrame();
        const auto start = Clock::now();
        // Half a second of the source; wall time only bounds it from below.
        while (player->PositionFrame() < from + 22050 && Clock::now() < start + std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        took = Clock::now() - start;
        ASSERT_EQ(player->Pause(id), 0);
        ASSERT_EQ(player->Close(id), 0);
    }
    unsetenv("LENTARO_CDOUT");
    EXPECT_GE(took, std::chrono::milliseconds(900));
    const std::vector<uint8_t> bytes = ReadFile(OutFile());
    // Asks for 0.6 s of stereo 16-bit sound, 26460 frames. The loop below reads up to frame 8820 +
    // 13230 = 22050, so this check also keeps it inside the data.
    ASSERT_GE(bytes.size(), 4u * 44100 * 6 / 10);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), 2 * out.size());
    // An octave above the A4, past the stretcher's start.
    const int16_t* s = out.data() + 2 * 8820;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < 13230; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    }
    ASSERT_GT(crossings, 100);
    // Whole-frame positions are enough here: one frame in about 13200 moves the result by less
    // than 0.1 Hz.
    EXPECT_NEAR((crossings - 1) * 44100.0 / static_cast<double>(last - first), 880.0, 4.0);
}

}  // namespace
