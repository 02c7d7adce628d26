// SPDX-License-Identifier: GPL-3.0-or-later
// The CD line and the recording input that listens to it: ring order and
// overflow, and a tone played into the line recorded at the right pitch, rate
// and width, with silence while nothing plays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "disc/disc_player.h"
#include "platform/cd_audio.h"
#include "platform/cd_line.h"
#include "testing/headless/headless_window_system.h"
#include "testing/sim/sim_wave_backend.h"
#include "testing/virtual_time.h"

namespace {

using namespace platform;
using platform::headless::HeadlessWindowSystem;
using platform::VirtualTime;
using platform::sim::SimWaveBackend;

// Sound travels here from a player through CdLine into the simulated recording input. TonePlayer
// or the demo disc writes frames as virtual time advances, SimWaveBackend fills the queued buffers
// from the line, and the fixture collects their bytes from WaveInData events. Record turns the
// bytes into samples on the 16-bit scale, and Measure reduces a span of them to pitch and
// amplitude. The line is one shared instance, so the tests clear it before use.
constexpr double kPi = 3.14159265358979323846;

TEST(CdLine, ReadsOldestFirstAndDropsTheOldestWhenFull) {
    CdLine& line = CdLine::Instance();
    line.Clear();
    // Frame n carries n in both channels (mod 2^15), written in uneven pieces.
    std::vector<int16_t> piece(2 * 10007);
    int32_t n = 0;
    const size_t total = 5 * kCdLineRate;  // more than the line holds
    for (size_t written = 0; written < total;) {
        const size_t count = std::min(piece.size() / 2, total - written);
        // The mask keeps the counter inside the positive range of int16_t; it starts again at 0
        // after 32767.
        for (size_t i = 0; i < count; ++i, ++n) piece[2 * i] = piece[2 * i + 1] = static_cast<int16_t>(n & 0x7FFF);
        line.Write(piece.data(), count);
        written += count;
    }
    const size_t held = line.Available();
    ASSERT_GT(held, size_t{kCdLineRate});
    ASSERT_LT(held, total);
    std::vector<int16_t> back(2 * held + 2);
    // Asks for one frame more than is held, for which the buffer has room, and must get just the
    // held ones.
    ASSERT_EQ(line.Read(back.data(), held + 1), held);
    for (size_t i = 0; i < held; ++i) {
        // The oldest frame still held is number total - held: with 1000 written and 800 held,
        // reading would begin at frame 200.
        const int32_t expected = static_cast<int32_t>((total - held + i) & 0x7FFF);
        ASSERT_EQ(back[2 * i], expected) << i;
        ASSERT_EQ(back[2 * i + 1], expected) << i;
    }
    EXPECT_EQ(line.Available(), 0u);
    EXPECT_EQ(line.Read(back.data(), 10), 0u);
}

TEST(CdLine, WriterAndReaderOnTwoThreadsSeeWholeFramesInOrder) {
    CdLine& line = CdLine::Instance();
    line.Clear();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int16_t frames[2 * 441];
        int32_t n = 0;
        for (int chunk = 0; chunk < 300; ++chunk) {
            for (int i = 0; i < 441; ++i, ++n) {
                frames[2 * i] = static_cast<int16_t>(n & 0x7FFF);
                // The right channel is the complement of the left, e.g. 5 goes with 32762, so a
                // frame put together from two different writes is noticed.
                frames[2 * i + 1] = static_cast<int16_t>(~n & 0x7FFF);
            }
            line.Write(frames, 441);
        }
        // Set after the last Write. The reader tests done first and Available second, so once it
        // sees true, the remaining frames are already on the line and are still drained.
        done = true;
    });
    int16_t frames[2 * 300];
    // Makes the first expected value 0; the mask in the check carries the sequence from 32767 back
    // to 0.
    int32_t last = -1;
    size_t got = 0;
    while (!done || line.Available() > 0) {
        // Reads of 300 against writes of 441 keep crossing the borders between chunks. An empty
        // line gives 0 frames and the loop simply tries again.
        const size_t n = line.Read(frames, 300);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(frames[2 * i + 1], static_cast<int16_t>(~frames[2 * i] & 0x7FFF));
            // Three seconds fit on the line: nothing is dropped, nothing reordered.
            const int32_t v = frames[2 * i];
            ASSERT_EQ(v, (last + 1) & 0x7FFF);
            last = v;
        }
        got += n;
    }
    writer.join();
    EXPECT_EQ(got, 300u * 441);
}

// Plays a stereo tone into the CD line as virtual time passes, exactly as many
// frames as have been heard, like the disc player (listener order 10).
class TonePlayer : public VirtualTime::Listener {
public:
    TonePlayer(double hz, double left, double right)
        : hz_(hz), left_(left), right_(right), frame_(VirtualTime::Instance().Now() * kCdLineRate / 1000) {
        VirtualTime::Instance().AddListener(this, 10);
        CdLine::Instance().SetPlaying(true);
    }
    ~TonePlayer() override {
        VirtualTime::Instance().RemoveListener(this);
        CdLine::Instance().SetPlaying(false);
    }
    // Play begins now, with what the clock has stepped over heard as silence.
    void SetPlaying(bool playing) {
        if (playing && !playing_) frame_ = VirtualTime::Instance().Now() * kCdLineRate / 1000;
        playing_ = playing;
        CdLine::Instance().SetPlaying(playing);
    }
    void AdvanceTo(uint64_t nowMs) override {
        const uint64_t due = nowMs * kCdLineRate / 1000;
        int16_t frames[2 * 64];
        while (frame_ < due) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(64, due - frame_));
            for (size_t i = 0; i < n; ++i) {
                const double s = std::sin(2 * kPi * hz_ * static_cast<double>(frame_ + i) / kCdLineRate);
                frames[2 * i] = static_cast<int16_t>(std::lrint(left_ * s));
                frames[2 * i + 1] = static_cast<int16_t>(std::lrint(right_ * s));
            }
            if (playing_) CdLine::Instance().Write(frames, n);
            frame_ += n;
        }
    }

private:
    double hz_, left_, right_;
    bool playing_ = true;
    uint64_t frame_;
};

struct Measured {
    double hz = 0;
    double amplitude = 0;  // on the 16-bit scale
};

// Pitch from the rising zero crossings (interpolated), amplitude from the RMS.
Measured Measure(const std::vector<double>& x, uint32_t rate) {
    Measured m;
    double first = -1, lastCross = -1;
    int crossings = 0;
    double power = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        power += x[i] * x[i];
        // Strictly below zero, then zero or above: a sample of exactly 0 is counted once and not
        // twice.
        if (x[i - 1] < 0 && x[i] >= 0) {
            // Places the crossing on the straight line between the two samples. For -100 followed
            // by 300 that is -100 / -400 = 0.25 of a sample after the first.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            lastCross = t;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 whole periods: 45 crossings over 800 samples at 8000 Hz are 44
    // periods in 0.1 s, or 440 Hz. With fewer than two the pitch stays 0.
    if (crossings > 1) m.hz = (crossings - 1) * rate / (lastCross - first);
    // The RMS of a sine is its amplitude divided by the root of 2, which the factor 2 undoes. The
    // sum starts at index 1, hence size - 1 terms; the input needs at least two samples.
    m.amplitude = std::sqrt(2 * power / static_cast<double>(x.size() - 1));
    return m;
}

// Keeps one recording's state: the event handler appends to recorded while Record runs the device,
// and samples is decoded when the device is closed. The handler captures this and uses in and
// recording, so both must be set before events arrive.
class CdLineRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ui.Reset();
        InstallWindowSystem(&ui);
        sim = &SimWaveBackend::Install();
        CdLine::Instance().Clear();
        window = ui.CreateFromTemplate("StatusDlg", nullptr, [this](WindowHandle, const Event& e) {
            if (e.type != EventType::WaveInData) return false;
            const WaveHeader* h = e.header;
            recorded.insert(recorded.end(), h->data, h->data + h->bytesRecorded);
            // Buffers rotate only while recording is set. Those returned by the final reset must
            // stay out of the queue, or they could not be unprepared.
            if (recording) sim->InAddBuffer(in, e.header);
            return true;
        });
    }
    void TearDown() override { sim->Reset(); }

    // Records `ms` of the line at the given format, while `during` runs at `atMs`.
    void Record(uint32_t rate, uint16_t bits, uint64_t ms) {
        const uint16_t align = bits / 8;
        const WaveFormat f{kWaveFormatPcm, 1, rate, rate * align, align, bits, 0};
        ASSERT_EQ(sim->InOpen(&in, &f, window), kWaveOk);
        for (size_t i = 0; i < 2; ++i) {
            memory[i].assign(rate * align / 10, 0);  // 100 ms buffers
            headers[i] = WaveHeader{memory[i].data(), static_cast<uint32_t>(memory[i].size()), 0, 0, 0};
            ASSERT_EQ(sim->InPrepareHeader(in, &headers[i]), kWaveOk);
            ASSERT_EQ(sim->InAddBuffer(in, &headers[i]), kWaveOk);
        }
        recording = true;
        ASSERT_EQ(sim->InStart(in), kWaveOk);
        ui.Advance(ms);
        // Cleared before the reset, whose returned buffers would otherwise be queued again by the
        // handler.
        recording = false;
        ASSERT_EQ(sim->InReset(in), kWaveOk);
        // Delivers the events of the reset, so the last, partly filled buffer also reaches
        // recorded.
        ui.PumpEvents();
        for (auto& h : headers) ASSERT_EQ(sim->InUnprepareHeader(in, &h), kWaveOk);
        ASSERT_EQ(sim->InClose(in), kWaveOk);
        samples.clear();
        // Decodes the joined bytes and not each buffer by itself: 11025 Hz at 16 bits makes
        // buffers of 2205 bytes, an odd number, so a sample may lie across two of them.
        for (size_t i = 0; i + align <= recorded.size(); i += align) {
            // 16-bit samples are little-endian and the cast restores the sign. 8-bit ones are
            // unsigned around 128 and are scaled up by 256, so 0 becomes -32768 and 255 becomes
            // 32512.
            samples.push_back(bits == 16 ? static_cast<int16_t>(recorded[i] | recorded[i + 1] << 8)
                                         : (recorded[i] - 128) * 256.0);
        }
    }

    // The samples between two times of the recording.
    std::vector<double> Span(uint32_t rate, double fromMs, double toMs) const {
        // Milliseconds become sample indices: 100 to 1000 ms at 8000 Hz is 800 to 8000. The end is
        // clamped to what was recorded but the start is not, so fromMs must lie within the
        // recording.
        const size_t a = static_cast<size_t>(fromMs * rate / 1000), b = static_cast<size_t>(toMs * rate / 1000);
        return std::vector<double>(samples.begin() + a, samples.begin() + std::min(b, samples.size()));
    }

    HeadlessWindowSystem ui;
    SimWaveBackend* sim = nullptr;
    WindowHandle window = nullptr;
    WaveIn in = nullptr;
    bool recording = false;
    std::vector<uint8_t> memory[2];
    WaveHeader headers[2]{};
    std::vector<uint8_t> recorded;
    std::vector<double> samples;
};

struct FormatCase {
    uint32_t rate;
    uint16_t bits;
};

class CdLineFormats : public CdLineRecording, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CdLineFormats, ToneComesOutMonoAtItsPitchRateAndWidth) {
    const auto [rate, bits] = GetParam();
    // Left and right differ: the mono mix is their mean, 8000.
    TonePlayer player(440.0, 12000, 4000);
    Record(rate, bits, 1000);
    // Every byte the clock asked for, no more and no fewer.
    ASSERT_EQ(recorded.size(), size_t{rate} * bits / 8);
    // Leaves out the first 100 ms, where the silent cushion would lower the measured amplitude.
    const Measured m = Measure(Span(rate, 100, 1000), rate);
    EXPECT_NEAR(m.hz, 440.0, 0.5);
    // One step of an 8-bit sample is 256 on this scale, hence the wider tolerance.
    EXPECT_NEAR(m.amplitude, 8000, bits == 8 ? 300 : 100);
    // The line is heard from the start, after a short cushion.
    const std::vector<double> early = Span(rate, 0, 40);
    const auto onset = std::find_if(early.begin(), early.end(), [](double v) { return std::abs(v) > 2000; });
    ASSERT_NE(onset, early.end());
    EXPECT_LT(1000.0 * static_cast<double>(onset - early.begin()) / rate, 25.0);
}

// The rates lie below, at and above the 44100 Hz of a CD, so samples have to be both dropped and
// added.
INSTANTIATE_TEST_SUITE_P(Formats, CdLineFormats,
                         ::testing::Values(FormatCase{8000, 8}, FormatCase{11025, 16}, FormatCase{22050, 8},
                                           FormatCase{44100, 16}, FormatCase{48000, 16}));

TEST_F(CdLineRecording, SilenceWhilePausedAndNothingHeardFromBeforeTheStart) {
    // Loud frames left on the line from before the recording began.
    std::vector<int16_t> stale(2 * kCdLineRate, 30000);
    CdLine::Instance().Write(stale.data(), kCdLineRate);
    TonePlayer player(1000.0, 10000, 10000);
    player.SetPlaying(false);

    // Paused 0-300 ms, playing 300-700 ms, paused again from 700 ms.
    struct Switch : VirtualTime::Listener {
        TonePlayer* p;
        void AdvanceTo(uint64_t now) override {
            if (now == 300) p->SetPlaying(true);
            if (now == 700) p->SetPlaying(false);
        }
    } toggle;
    toggle.p = &player;
    // After the devices: the millisecond that ends at a switch is heard as it was.
    VirtualTime::Instance().AddListener(&toggle, 30);
    Record(16000, 16, 1000);
    VirtualTime::Instance().RemoveListener(&toggle);

    auto peak = [](const std::vector<double>& x) {
        double p = 0;
        for (double v : x) p = std::max(p, std::abs(v));
        return p;
    };
    EXPECT_EQ(peak(Span(16000, 0, 300)), 0.0);
    const Measured m = Measure(Span(16000, 350, 690), 16000);
    EXPECT_NEAR(m.hz, 1000.0, 1.0);
    EXPECT_NEAR(m.amplitude, 10000, 150);
    EXPECT_EQ(peak(Span(16000, 760, 1000)), 0.0);

}

TEST_F(CdLineRecording, TheDemoDiscsSteadyA4IsRecordedAt440Hz) {
    auto player = disc::CreateDemoDiscPlayer(platform::VirtualTime::Instance());
    uint32_t id = 0;
    ASSERT_EQ(player->Open(&id), kCdOk);
    ASSERT_EQ(player->SetTimeFormat(id, kTimeFormatTmsf), kCdOk);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 10, 0)), kCdOk);  // track 2: A4 throughout
    ui.Advance(100);
    Record(11025, 8, 1000);
    const Measured m = Measure(Span(11025, 100, 1000), 11025);
    EXPECT_NEAR(m.hz, 440.0, 0.5);
    EXPECT_GT(m.amplitude, 1000);
    player->Stop(id);
    player->Close(id);
}

TEST_F(CdLineRecording, EightBitSilenceIsTheMidpoint) {
    Record(8000, 8, 300);
    // 300 ms at 8000 bytes a second. With no player the line is empty, yet the input still
    // delivers its full amount.
    ASSERT_EQ(recorded.size(), 2400u);
    for (uint8_t b : recorded) ASSERT_EQ(b, 128);
}

}  // namespace
