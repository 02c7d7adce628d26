// SPDX-License-Identifier: GPL-3.0-or-later
// A seek of the wave playback: stopped, the next Play starts at the place;
// playing, the sound goes on from it through a short crossfade, and a cycle
// keeps looping its section seamlessly afterwards.
#include <cmath>

#include "wave_fixture.h"

namespace wavetest {
namespace {

int SampleAt(const std::vector<uint8_t>& pcm, size_t i) {
    return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
}

std::vector<uint8_t> Pcm16(size_t samples, const std::function<int(size_t)>& value) {
    std::vector<uint8_t> v(2 * samples);
    for (size_t i = 0; i < samples; ++i) {
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(value(i)));
        v[2 * i] = static_cast<uint8_t>(s & 0xFF);
        v[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    return v;
}

// Each sample names its own place in the file.
std::vector<uint8_t> Counter(size_t samples) {
    return Pcm16(samples, [](size_t i) { return static_cast<int>(i) - 16000; });
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
    return std::vector<uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to));
}

using SeekTest = WaveEngineTest;

// Stopped: Play starts where the seek put it. While cycling, a place outside
// the section starts the section from its start.
TEST_F(SeekTest, StoppedTheNextPlayStartsAtTheSoughtPlace) {
    SetFormat(0, 1);  // 8000 Hz 16-bit
    const std::vector<uint8_t> file = Counter(24000);
    struct Case {
        bool cycle;
        uint32_t seek, expected;
    } cases[] = {
        {false, 20001, 20000},   // onto a whole sample
        {false, 90000, 47998},   // past the end: the last sample
        {true, 30000, 30000},    // inside the section
        {true, 100, 16000},      // before it: its start
        {true, 40000, 16000},    // after it: its start too, as a loop goes round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cycle " << c.cycle << " seek " << c.seek);
        devices.ClearCapture();
        PutPlayedFile(1, file);
        player->SetSection(16000, 32000);
        if (player->Cycle() != c.cycle) player->ToggleCycle();
        ASSERT_EQ(player->SeekTo(c.seek), c.expected);
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        EXPECT_EQ(player->PlayedFrom(), c.expected);
        ui.Advance(300);
        player->StopPlaying();
        ui.Advance(5);
        const std::vector<uint8_t>& heard = devices.CapturedBytes();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(SampleAt(heard, 0), SampleAt(file, c.expected / 2));
    }
    // A seek is for one Play only.
    devices.ClearCapture();
    if (player->Cycle()) player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    EXPECT_EQ(SampleAt(devices.CapturedBytes(), 0), SampleAt(file, 0));
}

// Playing once: every byte up to the seek, a crossfade no steeper than the
// tone itself, then the file from the sought place to its end.
TEST_F(SeekTest, PlayingTheSoundGoesOnFromTheSoughtPlaceWithoutAClick) {
    SetFormat(3, 1);  // 44100 Hz 16-bit
    const std::vector<uint8_t> file =
        Pcm16(3 * 44100, [](size_t i) { return static_cast<int>(20000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0)); });
    PutPlayedFile(1, file);
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(300);
    const uint32_t to = 2 * (2 * 44100 + 37);  // half a period away in phase
    ASSERT_EQ(player->SeekTo(to), to);
    PlayToEnd(10000);
    ASSERT_EQ(seeksHeard, std::vector<uint32_t>{to});

    const std::vector<uint8_t>& heard = devices.CapturedBytes();
    ASSERT_GT(heard.size(), file.size() - to);
    const size_t at = heard.size() - (file.size() - to);  // where the seek began in what was heard
    const size_t fade = 2 * 44100 / 200;                  // bytes of the crossfade
    EXPECT_GT(at, 0u);
    EXPECT_EQ(Slice(heard, 0, at), Slice(file, 0, at));
    EXPECT_EQ(Slice(heard, at + fade, heard.size()), Slice(file, to + fade, file.size()));
    // The largest step between two samples, around the seek and elsewhere.
    int own = 0, most = 0;
    for (size_t i = 1; i < heard.size() / 2; ++i) {
        const int step = std::abs(SampleAt(heard, i) - SampleAt(heard, i - 1));
        int& largest = i + 50 > at / 2 && i < (at + fade) / 2 + 50 ? most : own;
        largest = std::max(largest, step);
    }
    EXPECT_LE(most, own + own / 10);
}

// Cycled: the pass goes on from the sought place to the section's end, then
// loops the whole section as before.
TEST_F(SeekTest, ACycleGoesOnFromTheSoughtPlaceAndLoopsAsBefore) {
    SetFormat(0, 1);  // 8000 Hz 16-bit: chunks of a second, joins of 40 samples
    const std::vector<uint8_t> file = Counter(24000);
    PutPlayedFile(1, file);
    player->SetSection(2 * 4000, 2 * 20000);
    player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    ui.Advance(1500);
    ASSERT_EQ(player->SeekTo(2 * 15000), 2u * 15000);
    ui.Advance(8000);
    player->StopPlaying();
    ui.Advance(5);

    const std::vector<uint8_t>& heard = devices.CapturedBytes();
    const size_t samples = heard.size() / 2;
    constexpr size_t kFade = 40;
    // The first sample past the crossfade into 15000, not reached by playing on to it.
    size_t i = kFade + 1;
    while (i < samples && (SampleAt(heard, i) != SampleAt(file, 15000 + kFade) ||
                           SampleAt(heard, i - kFade - 1) == SampleAt(file, 15000 - 1)))
        ++i;
    ASSERT_LT(i, samples);
    for (size_t k = 15000 + kFade; k < 20000 - kFade; ++k, ++i)
        ASSERT_EQ(SampleAt(heard, i), SampleAt(file, k)) << k;
    i += kFade;  // the join
    ASSERT_GE(samples, i + 16000) << "a whole pass after the seek";
    for (size_t k = 4000; k < 20000 - kFade; ++k, ++i) ASSERT_EQ(SampleAt(heard, i), SampleAt(file, k)) << k;
}

}  // namespace
}  // namespace wavetest
