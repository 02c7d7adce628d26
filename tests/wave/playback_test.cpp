// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>

#include "wave_fixture.h"

namespace wavetest {
namespace {

using platform::sim::SimCall;

std::vector<uint8_t> Ramp(size_t bytes, uint64_t from = 0) {
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = SignalByte(from + i);
    return v;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
}

class PlaybackTest : public WaveEngineTest {
protected:
    // Milliseconds of audio from the first buffer's start to the last one's end.
    double HeardMs() const {
        const auto& played = devices.PlayedBuffers();
        if (played.empty()) return 0;
        const auto& last = played.back();
        return last.StartMs() + 1000.0 * last.bytes / last.bytesPerSec - played.front().StartMs();
    }
    // Loops a tone whose phase does not meet itself, played `stretch` times as long.
    void CycleJoinSteps(size_t stretch);
    bool AllWhole() const {
        for (const auto& b : devices.PlayedBuffers())
            if (!b.whole) return false;
        return true;
    }
    void ExpectReleased() {
        EXPECT_EQ(player->State(), wave::WaveState::Idle);
        EXPECT_EQ(player->FeedState(), wave::WaveState::Idle);
        EXPECT_EQ(player->DeviceOpen(), 0);
        EXPECT_EQ(devices.OpenOutputs(), 0);
        EXPECT_EQ(devices.PreparedHeaders(), 0);
        EXPECT_EQ(player->File(0).handle, platform::files::kInvalidFile);
        EXPECT_EQ(player->File(1).handle, platform::files::kInvalidFile);
    }
};

// Real Pitch, once: every byte, in chunks of about a second, the last buffer
// heard in full before the device closes.
TEST_F(PlaybackTest, RealPitchPlaysEveryByteOnceThenIdles) {
    SetFormat(2, 0);  // 22050 Hz 8-bit: chunks of 22048
    const std::vector<uint8_t> file = Ramp(50000);
    PutPlayedFile(1, file);
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    EXPECT_EQ(player->State(), wave::WaveState::Playing);
    PlayToEnd(10000);
    EXPECT_EQ(devices.CapturedBytes(), file);
    ASSERT_EQ(devices.PlayedBuffers().size(), 3u);
    EXPECT_EQ(devices.PlayedBuffers()[0].bytes, 22048u);
    EXPECT_TRUE(AllWhole());
    EXPECT_NEAR(HeardMs(), 50000 * 1000.0 / 22050, 1.0);
    ExpectReleased();
    EXPECT_TRUE(Texts().empty());
}

// Octave Down: two samples for each at the recording rate, so exactly twice
// as long, a 16-bit sample whole (a steady level comes out as it went in).
TEST_F(PlaybackTest, OctaveDownDoublesTheLengthWithWholeSamples) {
    for (int bits : {0, 1}) {
        SCOPED_TRACE(bits ? "16-bit" : "8-bit");
        devices.ClearCapture();
        SetFormat(0, bits);  // 8000 Hz
        const size_t sampleBytes = bits ? 2 : 1;
        const std::vector<uint8_t> file(8000 * sampleBytes * 5 / 2, bits ? 0x12 : 0x9A);  // 2.5 s
        PutPlayedFile(0, file);
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        PlayToEnd(20000);
        EXPECT_EQ(devices.CapturedBytes(), std::vector<uint8_t>(2 * file.size(), bits ? 0x12 : 0x9A));
        EXPECT_NEAR(HeardMs(), 5000.0, 1.0);
        ExpectReleased();
    }
}

// A cycled section from 5 s to 9.5 s in chunks of 1 s: playback starts at the
// section, runs to its end, not to a chunk's, and starts it again; only the
// last 5 ms of each pass are faded into the next.
TEST_F(PlaybackTest, CycleLoopsTheSectionToItsEnd) {
    SetFormat(0, 0);  // 8000 Hz 8-bit: chunks of 8000, a join of 40
    constexpr size_t kJoin = 40;
    const std::vector<uint8_t> file = Ramp(15 * 8000);
    PutPlayedFile(1, file);
    raw->sectionStart = 40000;
    raw->sectionEnd = 76000;
    player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(14000);  // three passes of four and a half seconds and a bit
    player->StopPlaying();
    ui.Advance(5);
    ExpectReleased();

    const std::vector<uint8_t> pass = Slice(file, 40000, 76000);
    const std::vector<uint8_t>& heard = devices.CapturedBytes();
    ASSERT_GE(heard.size(), 3 * pass.size());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Slice(heard, i * pass.size(), (i + 1) * pass.size() - kJoin), Slice(pass, 0, pass.size() - kJoin))
            << "pass " << i;
    EXPECT_NE(Slice(heard, pass.size() - kJoin, pass.size()), Slice(pass, pass.size() - kJoin, pass.size()));
    EXPECT_EQ(Slice(heard, 3 * pass.size(), heard.size()), Slice(pass, 0, heard.size() - 3 * pass.size()));
}

// A 16-bit tone cut where its phase does not meet itself: the join steps no
// more than the tone does. An end typed to the tenth may fall inside a sample
// (the end is kept as typed): the pass still ends on a whole one.
TEST_F(PlaybackTest, CycleJoinStepsNoMoreThanTheSignalItself) {
    for (const auto mode : {wave::PlaybackMode::RealPitch, wave::PlaybackMode::OctaveDown}) {
        SCOPED_TRACE(mode == wave::PlaybackMode::OctaveDown ? "Octave Down" : "Real Pitch");
        ChoosePlayback(mode);
        CycleJoinSteps(mode == wave::PlaybackMode::OctaveDown ? 2 : 1);
    }
}

void PlaybackTest::CycleJoinSteps(size_t stretch) {
    SetFormat(3, 1);  // 44100 Hz 16-bit
    std::vector<uint8_t> file(2 * 44100 * 3);
    for (size_t i = 0; i < file.size() / 2; ++i) {
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(20000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)));
        file[2 * i] = static_cast<uint8_t>(v & 0xFF);
        file[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (const uint32_t byteInside : {0u, 1u}) {
        SCOPED_TRACE(byteInside ? "end inside a sample" : "end on a sample");
        devices.ClearCapture();
        PutPlayedFile(1, file);
        raw->sectionStart = 2 * 22050;
        raw->sectionEnd = 2 * (44100 + 22050 + 37) + byteInside;
        if (!player->Cycle()) player->ToggleCycle();
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        ui.Advance(2500 * stretch);
        player->StopPlaying();
        ui.Advance(5);
        const std::vector<uint8_t>& heard = devices.CapturedBytes();
        const size_t passSamples = stretch * (player->SectionEnd() - player->SectionStart()) / 2;
        ASSERT_GE(heard.size(), 2 * (passSamples + 1000));
        auto step = [&](size_t from, size_t to) {
            int most = 0;
            for (size_t i = from; i < to; ++i) {
                const int a = static_cast<int16_t>(heard[2 * i - 2] | heard[2 * i - 1] << 8);
                const int b = static_cast<int16_t>(heard[2 * i] | heard[2 * i + 1] << 8);
                most = std::max(most, std::abs(b - a));
            }
            return most;
        };
        const int own = step(1000, passSamples - 1000);
        EXPECT_LE(step(passSamples - 1000, passSamples + 1000), own + own / 10);
        EXPECT_EQ(heard.size() % 2, 0u);
    }
}

TEST_F(PlaybackTest, CycleToggledDuringPlaybackTakesEffectOnTheNextFill) {
    SetFormat(0, 0);
    const std::vector<uint8_t> file = Ramp(8 * 8000);
    PutPlayedFile(1, file);
    raw->sectionStart = 16000;
    raw->sectionEnd = 32000;

    // Off during a cycle: on to the end of the file, then stop.
    player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(4500);  // two passes and a half
    player->ToggleCycle();
    PlayToEnd(20000);
    ExpectReleased();
    const std::vector<uint8_t>& heard = devices.CapturedBytes();
    ASSERT_GT(heard.size(), 32000u);
    EXPECT_EQ(Slice(heard, heard.size() - 16000, heard.size()), Slice(file, 48000, 64000));

    // On during a single pass, before the section's end: it loops from then on.
    devices.ClearCapture();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(500);
    player->ToggleCycle();
    ui.Advance(6000);
    EXPECT_EQ(player->State(), wave::WaveState::Playing);
    player->StopPlaying();
    ui.Advance(5);
    const std::vector<uint8_t>& looped = devices.CapturedBytes();
    ASSERT_GE(looped.size(), 32000u + 16000u);
    EXPECT_EQ(Slice(looped, 0, 32000 - 40), Slice(file, 0, 32000 - 40));  // but the join's 5 ms
    EXPECT_EQ(Slice(looped, 32000, 48000 - 40), Slice(file, 16000, 32000 - 40));
}

// An end moved before the read position (a nudge while it plays): the next
// pass begins at once, and the section loops with its new end.
TEST_F(PlaybackTest, AnEndMovedBeforeTheReadPositionStartsTheNextPass) {
    SetFormat(0, 0);  // 8000 Hz 8-bit: chunks of 8000
    const std::vector<uint8_t> file = Ramp(8 * 8000);
    PutPlayedFile(1, file);
    raw->sectionStart = 8000;
    raw->sectionEnd = 40000;
    player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(500);  // two chunks read, to 24000
    raw->sectionEnd = 12000;
    ui.Advance(4000);
    EXPECT_EQ(player->State(), wave::WaveState::Playing);
    player->StopPlaying();
    ui.Advance(5);
    const std::vector<uint8_t>& heard = devices.CapturedBytes();
    ASSERT_GE(heard.size(), 16000u + 3 * 4000u);
    EXPECT_EQ(Slice(heard, 0, 16000), Slice(file, 8000, 24000));
    for (size_t pass = 0; pass < 3; ++pass)
        EXPECT_EQ(Slice(heard, 16000 + pass * 4000, 16000 + pass * 4000 + 4000 - 40), Slice(file, 8000, 12000 - 40))
            << "pass " << pass;
}

// Start failures release the device (and the file) and leave the engine Idle;
// a refused first buffer is reported once.
TEST_F(PlaybackTest, StartFailuresLeaveTheEngineIdleAndTheDeviceClosed) {
    SetFormat(0, 0);
    PutPlayedFile(1, Ramp(20000));
    struct Case {
        const char* name;
        SimCall call;
        int afterCalls;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"open", SimCall::OutOpen, 0, wave::kPlayOutputNotOpened, "Could not open the wave out device!"},
        {"prepare header 1", SimCall::OutPrepare, 1, wave::kPlayHeadersNotPrepared, "Could not prepare the header for wave playing!"},
        {"first buffer", SimCall::OutWrite, 0, wave::kPlayFirstBufferNotSent, "Could not send the wave buffer!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.ClearMessages();
        devices.ClearFaults();
        devices.InjectFault(c.call, platform::kWaveErrorGeneric, 1, c.afterCalls);
        EXPECT_EQ(player->StartPlaying(), c.result);
        ui.Advance(50);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        ExpectReleased();
    }
    devices.ClearFaults();
    ui.ClearMessages();
    const std::string path = player->File(1).path;
    raw->files[1].path = "/nonexistent-dir/fft";
    EXPECT_EQ(player->StartPlaying(), wave::kPlayFileNotOpened);
    raw->files[1].path = path;
    EXPECT_EQ(Texts(), std::vector<std::string>{"Could not open the wave file for reading!"});
    ExpectReleased();
    EXPECT_TRUE(devices.CapturedBytes().empty());
}

TEST_F(PlaybackTest, ReleaseFailuresAreReportedAndReleaseGoesOn) {
    SetFormat(0, 0);
    PutPlayedFile(1, Ramp(20000));
    struct Case {
        SimCall call;
        int afterCalls;
        const char* text;
        platform::WindowHandle owner;
    };
    const Case cases[] = {
        {SimCall::OutUnprepare, 1, "Could not unprepare wave play header!", window},
        {SimCall::OutClose, 0, "Could not close the wave play device!", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui.ClearMessages();
        devices.ClearFaults();
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        ui.Advance(500);
        devices.InjectFault(c.call, platform::kWaveErrorGeneric, 1, c.afterCalls);
        player->StopPlaying();
        ui.Advance(5);
        EXPECT_EQ(Texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(ui.LastMessage()->owner, c.owner);
        EXPECT_EQ(player->State(), wave::WaveState::Idle);
        EXPECT_EQ(player->DeviceOpen(), 0);
        EXPECT_EQ(player->File(1).handle, platform::files::kInvalidFile);
    }
}

TEST_F(PlaybackTest, StartWhileADeviceIsOpenChangesNothing) {
    SetFormat(0, 0);
    PutPlayedFile(1, Ramp(20000));
    ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
    EXPECT_EQ(player->StartPlaying(), wave::kPlayRefused);
    EXPECT_EQ(devices.OpenOutputs(), 0);
    EXPECT_EQ(player->State(), wave::WaveState::Recording);
    EXPECT_TRUE(Texts().empty());
}

// Nothing to play (an empty file, an empty or unreadable section): no
// completion would ever come, so the engine is Idle again at once.
TEST_F(PlaybackTest, NothingToPlayReturnsToIdleAtOnce) {
    SetFormat(0, 0);
    struct Case {
        const char* name;
        size_t fileBytes;
        int cycle;
        uint32_t start, end;
    };
    const Case cases[] = {
        {"empty file", 0, 0, 0, 0},
        {"empty section", 20000, 1, 8000, 8000},
        {"section beyond the file", 20000, 1, 24000, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutPlayedFile(1, Ramp(c.fileBytes));
        raw->cycle = c.cycle;
        raw->sectionStart = c.start;
        raw->sectionEnd = c.end;
        EXPECT_EQ(player->StartPlaying(), wave::kWaveDone);
        ExpectReleased();
        ui.Advance(100);
        EXPECT_TRUE(devices.CapturedBytes().empty());
    }
    // A section whose end lies beyond a shorter file ends with the file
    // instead of queueing empty buffers for ever.
    PutPlayedFile(1, Ramp(20000));
    raw->cycle = 1;
    raw->sectionStart = 0;
    raw->sectionEnd = 40000;
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    PlayToEnd(10000);
    ExpectReleased();
    EXPECT_EQ(devices.CapturedBytes(), Ramp(20000));
    EXPECT_TRUE(Texts().empty());
}

}  // namespace
}  // namespace wavetest
