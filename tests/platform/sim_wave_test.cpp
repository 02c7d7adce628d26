// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated waveform devices: completion order, reset rules, exact timing,
// refusals and fault injection, on virtual time through the headless window system.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/cd_line.h"
#include "testing/headless/headless_window_system.h"
#include "testing/sim/sim_wave_backend.h"

namespace {

using namespace platform;
using platform::headless::HeadlessWindowSystem;
using platform::sim::SimCall;
using platform::sim::SimWaveBackend;

// Block align and byte rate are derived from rate and width, so the fields agree with each other:
// Mono(44100, 16) gives 2 bytes per sample and 88200 bytes per second, Mono(22050, 24) gives 3 and
// 66150.
WaveFormat Mono(uint32_t rate, uint16_t bits) {
    const uint16_t align = bits / 8;
    return WaveFormat{kWaveFormatPcm, 1, rate, rate * align, align, bits, 0};
}

// A copy taken when the event arrives. The byte count is saved because a header can be handed back
// and filled again before the test looks; the pointer serves to tell which header it was.
struct Seen {
    EventType type;
    WaveHeader* header;
    uint32_t bytes;  // bytesRecorded as delivered
    uint64_t atMs;
};

// Byte i of the input is i & 0xFF, so any lost, repeated or misplaced byte shows.
void CountingSignal(uint64_t position, uint8_t* out, size_t bytes) {
    // The value depends on the byte position alone, so the signal may be asked for in pieces of
    // whatever size. An 800-byte buffer moves the pattern on by 32 (800 mod 256), so four buffers
    // in a row begin at 0, 32, 64 and 96.
    for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((position + i) & 0xFF);
}

// Opens devices against a window that logs each wave event it gets into seen. A test calls
// MakeHeaders first, since OpenIn and OpenOut prepare whatever headers exist, then queues buffers,
// advances virtual time and compares seen and memory with the expected result. It ends with
// CloseIn or CloseOut, because TearDown requires that nothing is left open or prepared.
class SimWave : public ::testing::Test {
protected:
    void SetUp() override {
        ui.Reset();
        InstallWindowSystem(&ui);
        sim = &SimWaveBackend::Install();
        CdLine::Instance().Clear();
        window = ui.CreateFromTemplate("StatusDlg", nullptr, [this](WindowHandle, const Event& e) {
            if (e.type == EventType::WaveInData || e.type == EventType::WaveOutDone ||
                e.type == EventType::WaveOutClose) {
                // Logged before onEvent runs, so a hook that queues the header again cannot change
                // the saved byte count. An event without a header counts as 0 bytes.
                seen.push_back(Seen{e.type, e.header, e.header ? e.header->bytesRecorded : 0, ui.Now()});
                if (onEvent) onEvent(e);
                return true;
            }
            return false;
        });
        ASSERT_NE(window, nullptr);
    }

    void TearDown() override {
        // The counters are read before Reset, which would bring them back to zero and hide a leak.
        EXPECT_EQ(sim->OpenInputs(), 0);
        EXPECT_EQ(sim->OpenOutputs(), 0);
        EXPECT_EQ(sim->PreparedHeaders(), 0);
        sim->Reset();
    }

    void MakeHeaders(size_t n, uint32_t length) {
        // The 0xEE fill marks bytes that no device has written. Both assigns replace the old
        // storage, so this must not run while a device still holds one of these headers or its
        // data pointer.
        memory.assign(n, std::vector<uint8_t>(length, 0xEE));
        headers.assign(n, WaveHeader{});
        for (size_t i = 0; i < n; ++i) {
            headers[i].data = memory[i].data();
            headers[i].bufferLength = length;
        }
    }

    // Uses EXPECT rather than ASSERT because a gtest ASSERT can only be used in a function
    // returning void.
    WaveIn OpenIn(const WaveFormat& f) {
        WaveIn in = nullptr;
        EXPECT_EQ(sim->InOpen(&in, &f, window), kWaveOk);
        for (auto& h : headers) EXPECT_EQ(sim->InPrepareHeader(in, &h), kWaveOk);
        return in;
    }
    WaveOut OpenOut(const WaveFormat& f) {
        WaveOut out = nullptr;
        EXPECT_EQ(sim->OutOpen(&out, &f, window), kWaveOk);
        for (auto& h : headers) EXPECT_EQ(sim->OutPrepareHeader(out, &h), kWaveOk);
        return out;
    }
    // Unprepare comes before close, and no header may still be queued: the device answers
    // kWaveErrorStillPlaying to both calls until its buffers have come back.
    void CloseIn(WaveIn in) {
        for (auto& h : headers) EXPECT_EQ(sim->InUnprepareHeader(in, &h), kWaveOk);
        EXPECT_EQ(sim->InClose(in), kWaveOk);
    }
    void CloseOut(WaveOut out) {
        for (auto& h : headers) EXPECT_EQ(sim->OutUnprepareHeader(out, &h), kWaveOk);
        EXPECT_EQ(sim->OutClose(out), kWaveOk);
        // Closing an output posts WaveOutClose; pumping here delivers it to the window while the
        // test is still running.
        ui.PumpEvents();
    }

    HeadlessWindowSystem ui;
    SimWaveBackend* sim = nullptr;
    WindowHandle window = nullptr;
    std::vector<Seen> seen;
    // Optional hook, run after the event is logged. Tests give it lambdas that capture their
    // locals by reference, so it must not be called once the test body has returned.
    std::function<void(const Event&)> onEvent;
    std::vector<std::vector<uint8_t>> memory;
    std::vector<WaveHeader> headers;
};

// ---- input ----

TEST_F(SimWave, InputBuffersCompleteInQueueOrderWhenTheirTimeHasPassed) {
    sim->SetInputSignal(CountingSignal);
    MakeHeaders(2, 800);  // 100 ms at 8000 Hz, 8 bits
    WaveIn in = OpenIn(Mono(8000, 8));
    // The engine's rotation: every returned buffer is handed straight back.
    int handedBack = 0;
    onEvent = [&](const Event& e) {
        // Only the first two returns are queued again. With the two buffers queued at the start
        // that makes four completions, after which the input has nothing left to fill.
        if (handedBack++ < 2) sim->InAddBuffer(in, e.header);
    };
    ASSERT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveOk);
    ASSERT_EQ(sim->InAddBuffer(in, &headers[1]), kWaveOk);
    EXPECT_TRUE(headers[0].flags & kHeaderInQueue);
    ASSERT_EQ(sim->InStart(in), kWaveOk);
    // At 99 ms 792 of the 800 bytes have passed, so the first buffer is not yet full.
    ui.Advance(99);
    EXPECT_TRUE(seen.empty());
    // Brings the clock to exactly 400 ms, when the fourth buffer fills.
    ui.Advance(301);

    ASSERT_EQ(seen.size(), 4u);
    const WaveHeader* order[] = {&headers[0], &headers[1], &headers[0], &headers[1]};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(seen[k].type, EventType::WaveInData);
        EXPECT_EQ(seen[k].header, order[k]) << k;
        EXPECT_EQ(seen[k].bytes, 800u);
        EXPECT_EQ(seen[k].atMs, 100u * (k + 1));
    }
    // The last two rounds' bytes continue the signal without a gap.
    for (size_t i = 0; i < 800; ++i) {
        // Each buffer was filled twice and holds its second round: buffer 0 the bytes from 1600,
        // buffer 1 those from 2400.
        ASSERT_EQ(memory[0][i], static_cast<uint8_t>((1600 + i) & 0xFF)) << i;
        ASSERT_EQ(memory[1][i], static_cast<uint8_t>((2400 + i) & 0xFF)) << i;
    }
    // Completion sets the done flag and takes the in-queue flag away, while the header stays
    // prepared.
    EXPECT_EQ(headers[1].flags, kHeaderPrepared | kHeaderDone);
    CloseIn(in);
}

TEST_F(SimWave, ResetWhileTheSecondBufferIsHalfFilledReturnsItsBytesAndNoneForTheRest) {
    sim->SetInputSignal(CountingSignal);
    MakeHeaders(3, 800);
    WaveIn in = OpenIn(Mono(8000, 8));
    for (auto& h : headers) ASSERT_EQ(sim->InAddBuffer(in, &h), kWaveOk);
    ASSERT_EQ(sim->InStart(in), kWaveOk);
    // 150 ms is 1200 bytes: the first buffer's 800 and 400 of the second.
    ui.Advance(150);
    ASSERT_EQ(seen.size(), 1u);
    // Both refusals must leave the device as it was, since the reset below still has to return the
    // two queued buffers.
    EXPECT_EQ(sim->InClose(in), kWaveErrorStillPlaying);
    EXPECT_EQ(sim->InUnprepareHeader(in, &headers[1]), kWaveErrorStillPlaying);

    // The reset posts the completions; the window sees them, in queue order, when events are
    // pumped.
    ASSERT_EQ(sim->InReset(in), kWaveOk);
    ui.PumpEvents();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].header, &headers[1]);
    EXPECT_EQ(seen[1].bytes, 400u);
    EXPECT_EQ(seen[2].header, &headers[2]);
    EXPECT_EQ(seen[2].bytes, 0u);
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(memory[1][i], static_cast<uint8_t>((800 + i) & 0xFF));
    EXPECT_EQ(memory[1][400], 0xEE);  // nothing written past the recorded bytes

    // Nothing more comes once reset.
    ui.Advance(500);
    EXPECT_EQ(seen.size(), 3u);
    CloseIn(in);
}

TEST_F(SimWave, ResetBeforeStartReturnsEveryBufferEmpty) {
    MakeHeaders(2, 800);
    WaveIn in = OpenIn(Mono(8000, 8));
    for (auto& h : headers) ASSERT_EQ(sim->InAddBuffer(in, &h), kWaveOk);
    // Time that passes before InStart fills nothing, even with buffers queued.
    ui.Advance(300);
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(sim->InReset(in), kWaveOk);
    ui.PumpEvents();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes, 0u);
    EXPECT_EQ(seen[1].bytes, 0u);
    CloseIn(in);
}

TEST_F(SimWave, LongRecordingKeepsExactSampleTime) {
    sim->SetInputSignal(CountingSignal);
    MakeHeaders(2, 64000);  // 32000 samples: 725.6 ms at 44100 Hz, 16 bits
    WaveIn in = OpenIn(Mono(44100, 16));
    // The hook queues again for the first 38 events (40 - 38 = 2, still above 1). With the two
    // queued at the start that makes 40 completions, the last one in buffer 1 at about 29.02 s,
    // inside the 30 s run.
    int left = 40;
    onEvent = [&](const Event& e) {
        if (--left > 1) sim->InAddBuffer(in, e.header);
    };
    for (auto& h : headers) ASSERT_EQ(sim->InAddBuffer(in, &h), kWaveOk);
    ASSERT_EQ(sim->InStart(in), kWaveOk);
    ui.Advance(30000);
    ASSERT_EQ(seen.size(), 40u);
    for (size_t k = 0; k < seen.size(); ++k) {
        // The first whole millisecond at which (k+1) buffers' samples have passed.
        const uint64_t samples = 32000 * (k + 1);
        // Rounds up from the total sample count: the first buffer ends at 725.62 ms and is due at
        // 726. Rounding each buffer on its own would drift, putting the fortieth at 40 * 726 =
        // 29040 ms instead of 29025.
        const uint64_t due = (samples * 1000 + 44099) / 44100;
        ASSERT_EQ(seen[k].atMs, due) << k;
    }
    // Byte 0 of the last buffer continues the count exactly.
    EXPECT_EQ(memory[1][0], static_cast<uint8_t>((39 * 64000) & 0xFF));
    CloseIn(in);
}

TEST_F(SimWave, RefusedBufferIsNotQueuedAndTheNextOneIs) {
    sim->SetInputSignal(CountingSignal);
    MakeHeaders(2, 800);
    WaveIn in = OpenIn(Mono(8000, 8));
    // With only a code given, the fault hits the next call once, so the second InAddBuffer
    // succeeds.
    sim->InjectFault(SimCall::InAddBuffer, 11);
    EXPECT_EQ(sim->InAddBuffer(in, &headers[0]), 11);
    EXPECT_FALSE(headers[0].flags & kHeaderInQueue);
    ASSERT_EQ(sim->InAddBuffer(in, &headers[1]), kWaveOk);
    ASSERT_EQ(sim->InStart(in), kWaveOk);
    ui.Advance(100);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header, &headers[1]);
    EXPECT_EQ(seen[0].bytes, 800u);
    // Signal position 0 went to the second header: the refused buffer took up no recording time.
    EXPECT_EQ(memory[1][0], 0);  // recorded from the start
    EXPECT_EQ(memory[0][0], 0xEE);
    CloseIn(in);
}

TEST_F(SimWave, QueueingNeedsAHeaderPreparedOnThisDevice) {
    MakeHeaders(1, 800);
    WaveIn in = nullptr;
    // A null format is refused as a bad format, and no device is opened.
    ASSERT_EQ(sim->InOpen(&in, nullptr, window), kWaveErrorBadFormat);
    const WaveFormat f = Mono(8000, 8);
    ASSERT_EQ(sim->InOpen(&in, &f, window), kWaveOk);
    EXPECT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveErrorUnprepared);
    // Prepared flag set by hand is not enough.
    headers[0].flags = kHeaderPrepared;
    // The device goes by its own record of prepared headers, not by the flag in the header.
    EXPECT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveErrorUnprepared);
    headers[0].flags = 0;
    ASSERT_EQ(sim->InPrepareHeader(in, &headers[0]), kWaveOk);
    ASSERT_EQ(sim->InPrepareHeader(in, &headers[0]), kWaveOk);  // twice is once
    // Preparing twice counts once, so the single unprepare in CloseIn is enough to bring the count
    // back to zero.
    EXPECT_EQ(sim->PreparedHeaders(), 1);
    ASSERT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveOk);
    // A header can be in the queue only once.
    EXPECT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveErrorStillPlaying);
    ASSERT_EQ(sim->InReset(in), kWaveOk);
    CloseIn(in);
    // The header is unprepared by now as well, so this answer also shows that the handle is
    // checked before the header.
    EXPECT_EQ(sim->InAddBuffer(in, &headers[0]), kWaveErrorInvalidHandle);
}

TEST_F(SimWave, NoInputDevice) {
    sim->SetInputDeviceCount(0);
    EXPECT_EQ(sim->InputDeviceCount(), 0);
    const WaveFormat f = Mono(22050, 16);
    WaveIn in = nullptr;
    EXPECT_EQ(sim->InOpen(&in, &f, window), kWaveErrorNoDevice);
    // Output is unaffected.
    WaveOut out = nullptr;
    ASSERT_EQ(sim->OutOpen(&out, &f, window), kWaveOk);
    EXPECT_EQ(sim->OutClose(out), kWaveOk);
    ui.PumpEvents();
}

TEST_F(SimWave, OpenRefusesFormatsOtherThanMonoPcm8Or16) {
    // Case 2 has a block align that fits its 24 bits, so the width itself is what gets refused.
    // Cases 3 and 4 each change one field of a format that is accepted.
    WaveFormat cases[] = {Mono(22050, 16), Mono(22050, 8), Mono(22050, 24), Mono(22050, 16), Mono(22050, 16)};
    cases[3].channels = 2;
    cases[4].formatTag = 3;
    const int expected[] = {kWaveOk, kWaveOk, kWaveErrorBadFormat, kWaveErrorBadFormat, kWaveErrorBadFormat};
    WaveFormat badAlign = Mono(22050, 16);
    // 16-bit mono needs 2 bytes per block, so the format contradicts itself.
    badAlign.blockAlign = 1;
    for (size_t i = 0; i < std::size(cases); ++i) {
        WaveIn in = nullptr;
        WaveOut out = nullptr;
        ASSERT_EQ(sim->InOpen(&in, &cases[i], window), expected[i]) << i;
        ASSERT_EQ(sim->OutOpen(&out, &cases[i], window), expected[i]) << i;
        if (expected[i] == kWaveOk) {
            EXPECT_EQ(sim->InClose(in), kWaveOk);
            EXPECT_EQ(sim->OutClose(out), kWaveOk);
        }
    }
    WaveOut out = nullptr;
    EXPECT_EQ(sim->OutOpen(&out, &badAlign, window), kWaveErrorBadFormat);
    ui.PumpEvents();
}

// ---- output ----

TEST_F(SimWave, OutputPlaysBackToBackWithExactTiming) {
    MakeHeaders(2, 64000);  // 725.6 ms at 44100 Hz, 16 bits
    for (size_t b = 0; b < 2; ++b) {
        // The two buffers differ by one at every index, so captured bytes show which buffer they
        // came from.
        for (size_t i = 0; i < 64000; ++i) memory[b][i] = static_cast<uint8_t>(i * 7 + b);
    }
    WaveOut out = OpenOut(Mono(44100, 16));
    ui.Advance(5);  // the run starts at the first write, not at open
    // Thirty rewrites from the hook plus the two writes below make 32 plays, about 23.2 s of
    // sound.
    int toWrite = 30;
    onEvent = [&](const Event& e) {
        if (e.type == EventType::WaveOutDone && toWrite > 0) {
            // Clears the done flag left by the last play before the header is written again.
            e.header->flags = kHeaderPrepared;
            ASSERT_EQ(sim->OutWrite(out, e.header), kWaveOk);
            --toWrite;
        }
    };
    for (auto& h : headers) ASSERT_EQ(sim->OutWrite(out, &h), kWaveOk);
    ui.Advance(30000);

    ASSERT_EQ(seen.size(), 32u);
    const auto& played = sim->PlayedBuffers();
    ASSERT_EQ(played.size(), 32u);
    for (size_t k = 0; k < played.size(); ++k) {
        EXPECT_EQ(seen[k].type, EventType::WaveOutDone);
        EXPECT_EQ(seen[k].header, &headers[k % 2]) << k;
        const uint64_t end = 64000 * (k + 1);
        // The event comes at the first whole millisecond after the buffer's end, counted from the
        // run's start: 64000 bytes at 88200 per second last 725.62 ms, so the first arrives at 5 +
        // 726 = 731.
        EXPECT_EQ(seen[k].atMs, 5 + (end * 1000 + 88199) / 88200) << k;
        EXPECT_TRUE(played[k].whole);
        EXPECT_EQ(played[k].runStartMs, 5u);
        // Start times keep their fraction, unlike the event times: the second buffer starts at
        // about 730.62 ms.
        EXPECT_DOUBLE_EQ(played[k].StartMs(), 5 + 64000.0 * k * 1000 / 88200) << k;
    }
    const auto& bytes = sim->CapturedBytes();
    ASSERT_EQ(bytes.size(), 32u * 64000);
    // Buffer 5 of the run is odd, so it is memory[1]; index 3 gives 3 * 7 + 1 = 22.
    EXPECT_EQ(bytes[64000 * 5 + 3], static_cast<uint8_t>(3 * 7 + 1));
    EXPECT_EQ(headers[0].flags, kHeaderPrepared | kHeaderDone);
    CloseOut(out);
    ASSERT_EQ(seen.back().type, EventType::WaveOutClose);
}

TEST_F(SimWave, OutputResetReturnsEverythingAtOnceAndCloseWaitsForIt) {
    MakeHeaders(3, 8000);  // 1 s each at 8000 Hz, 8 bits
    WaveOut out = OpenOut(Mono(8000, 8));
    for (auto& h : headers) ASSERT_EQ(sim->OutWrite(out, &h), kWaveOk);
    // The first buffer ends at 1000 ms; the second is 250 ms, or 2000 bytes, into its play.
    ui.Advance(1250);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(sim->OutClose(out), kWaveErrorStillPlaying);
    EXPECT_EQ(sim->OutUnprepareHeader(out, &headers[2]), kWaveErrorStillPlaying);

    ASSERT_EQ(sim->OutReset(out), kWaveOk);
    // No events are pumped in between: the reset takes the headers off the queue at once, while
    // their done events still wait. The pump at the end of CloseOut delivers those two and then
    // the close event.
    CloseOut(out);  // unprepare and close right after the reset, as the engine does
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].header, &headers[1]);
    EXPECT_EQ(seen[2].header, &headers[2]);
    for (size_t k = 1; k < 3; ++k) EXPECT_EQ(seen[k].type, EventType::WaveOutDone);
    EXPECT_EQ(seen[3].type, EventType::WaveOutClose);
    // What was heard: the first buffer and a quarter of the second.
    const auto& played = sim->PlayedBuffers();
    // The third buffer had not begun, so it came back without an entry here.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].bytes, 2000u);
    EXPECT_FALSE(played[1].whole);
    EXPECT_EQ(sim->CapturedBytes().size(), 10000u);
}

TEST_F(SimWave, OutputAfterRunningDryStartsANewRunAtTheNextWrite) {
    MakeHeaders(1, 800);
    WaveOut out = OpenOut(Mono(8000, 8));
    ASSERT_EQ(sim->OutWrite(out, &headers[0]), kWaveOk);
    // The 100 ms buffer ends and the output then stands idle for 150 ms.
    ui.Advance(250);
    headers[0].flags = kHeaderPrepared;
    ASSERT_EQ(sim->OutWrite(out, &headers[0]), kWaveOk);
    ui.Advance(250);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].atMs, 100u);
    // The second buffer is timed from its own write at 250 ms, not from the end of the first, so
    // it ends at 350.
    EXPECT_EQ(seen[1].atMs, 350u);
    EXPECT_DOUBLE_EQ(sim->PlayedBuffers()[1].StartMs(), 250.0);
    CloseOut(out);
}

// ---- fault injection ----

TEST_F(SimWave, EveryCallCanBeMadeToFail) {
    MakeHeaders(1, 800);
    const WaveFormat f = Mono(8000, 8);
    struct Case {
        SimCall call;
        std::function<int(WaveIn, WaveOut)> run;
    };
    WaveHeader* h = &headers[0];
    // Each entry makes one call on fresh devices, all sharing one header; the loop supplies
    // whatever state the call needs first.
    const Case cases[] = {
        {SimCall::InPrepare, [&](WaveIn in, WaveOut) { return sim->InPrepareHeader(in, h); }},
        {SimCall::InUnprepare, [&](WaveIn in, WaveOut) { return sim->InUnprepareHeader(in, h); }},
        {SimCall::InAddBuffer, [&](WaveIn in, WaveOut) { return sim->InAddBuffer(in, h); }},
        {SimCall::InStart, [&](WaveIn in, WaveOut) { return sim->InStart(in); }},
        {SimCall::InReset, [&](WaveIn in, WaveOut) { return sim->InReset(in); }},
        {SimCall::OutPrepare, [&](WaveIn, WaveOut out) { return sim->OutPrepareHeader(out, h); }},
        {SimCall::OutUnprepare, [&](WaveIn, WaveOut out) { return sim->OutUnprepareHeader(out, h); }},
        {SimCall::OutWrite, [&](WaveIn, WaveOut out) { return sim->OutWrite(out, h); }},
        {SimCall::OutReset, [&](WaveIn, WaveOut out) { return sim->OutReset(out); }},
    };
    for (const Case& c : cases) {
        WaveIn in = nullptr;
        WaveOut out = nullptr;
        ASSERT_EQ(sim->InOpen(&in, &f, window), kWaveOk);
        ASSERT_EQ(sim->OutOpen(&out, &f, window), kWaveOk);
        // Queueing and unpreparing need a header prepared on that device; the prepare cases must
        // start without one.
        if (c.call == SimCall::InAddBuffer || c.call == SimCall::InUnprepare) sim->InPrepareHeader(in, h);
        if (c.call == SimCall::OutWrite || c.call == SimCall::OutUnprepare) sim->OutPrepareHeader(out, h);
        // Fails twice after one success, then works again.
        sim->InjectFault(c.call, 77, 2, 1);
        const int first = c.run(in, out);
        // The successful first call left the header queued. Without a reset the fourth call would
        // answer kWaveErrorStillPlaying instead of success.
        if (c.call == SimCall::InAddBuffer) sim->InReset(in);
        if (c.call == SimCall::OutWrite) sim->OutReset(out);
        EXPECT_EQ(first, kWaveOk) << static_cast<int>(c.call);
        EXPECT_EQ(c.run(in, out), 77) << static_cast<int>(c.call);
        EXPECT_EQ(c.run(in, out), 77) << static_cast<int>(c.call);
        // In the unprepare cases the header is already unprepared by the first call, so this also
        // requires that unpreparing it again succeeds.
        EXPECT_EQ(c.run(in, out), kWaveOk) << static_cast<int>(c.call);
        // The last call may have queued the header again, and a queued header can be neither
        // unprepared nor left behind at close. The results are ignored because the header is often
        // not prepared on one of the two devices.
        sim->InReset(in);
        sim->OutReset(out);
        sim->InUnprepareHeader(in, h);
        sim->OutUnprepareHeader(out, h);
        ASSERT_EQ(sim->InClose(in), kWaveOk);
        ASSERT_EQ(sim->OutClose(out), kWaveOk);
        ui.PumpEvents();
    }

    // Open and close: a failed open leaves nothing open, a failed close keeps it open.
    sim->InjectFault(SimCall::InOpen, 5, sim::kFailAlways);
    // Without a code the fault answers kWaveErrorGeneric, as the OutOpen check below expects.
    sim->InjectFault(SimCall::OutOpen);
    WaveIn in = nullptr;
    WaveOut out = nullptr;
    EXPECT_EQ(sim->InOpen(&in, &f, window), 5);
    EXPECT_EQ(sim->InOpen(&in, &f, window), 5);
    EXPECT_EQ(sim->OutOpen(&out, &f, window), kWaveErrorGeneric);
    EXPECT_EQ(sim->OpenInputs() + sim->OpenOutputs(), 0);
    // The InOpen fault has no end of its own and would refuse the next open too.
    sim->ClearFaults();
    ASSERT_EQ(sim->InOpen(&in, &f, window), kWaveOk);
    ASSERT_EQ(sim->OutOpen(&out, &f, window), kWaveOk);
    sim->InjectFault(SimCall::InClose);
    sim->InjectFault(SimCall::OutClose);
    EXPECT_NE(sim->InClose(in), kWaveOk);
    EXPECT_NE(sim->OutClose(out), kWaveOk);
    // The refused closes left both handles valid, so the same handles can be closed again; each
    // fault was used up by one call.
    EXPECT_EQ(sim->OpenInputs() + sim->OpenOutputs(), 2);
    EXPECT_EQ(sim->InClose(in), kWaveOk);
    EXPECT_EQ(sim->OutClose(out), kWaveOk);
    ui.PumpEvents();
}

TEST_F(SimWave, CountersShowAHeaderLeftPrepared) {
    MakeHeaders(1, 800);
    WaveOut out = OpenOut(Mono(8000, 8));
    EXPECT_EQ(sim->OpenOutputs(), 1);
    EXPECT_EQ(sim->PreparedHeaders(), 1);
    // A header left prepared does not stop the close; it stays in the count after its device is
    // gone, which is how a leak shows.
    EXPECT_EQ(sim->OutClose(out), kWaveOk);
    EXPECT_EQ(sim->PreparedHeaders(), 1);  // closed without unprepare
    ui.PumpEvents();
    // Clears the deliberate leak, so the zero checks in TearDown hold.
    sim->Reset();
}

}  // namespace
