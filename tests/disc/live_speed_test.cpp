// SPDX-License-Identifier: GPL-3.0-or-later
// Live speed and pitch on the stepped clock: the demo disc's first track is a
// scale of one note a second, so a tone's length and pitch show the speed and
// the transposition.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "disc/disc_player.h"
#include "platform/cd_line.h"
#include "testing/virtual_time.h"
#include "tests/disc/note_runs.h"
#include "tests/disc/tone_measure.h"

using platform::PackTmsf;
using platform::VirtualTime;
namespace disc = platform::disc;

namespace {

constexpr size_t kRate = 44100;

class LiveTest : public ::testing::Test {
protected:
    // The clock and the line are shared between tests, so both are put back to their start before
    // the player is made. A test may call this again to start over with a fresh player.
    void SetUp() override {
        VirtualTime::Instance().Reset();
        platform::CdLine::Instance().Clear();
        player = disc::CreateDemoDiscPlayer(VirtualTime::Instance());
        ASSERT_EQ(player->Open(&id), 0);
        ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatTmsf), 0);
    }
    void TearDown() override { platform::CdLine::Instance().Clear(); }
    void Advance(uint64_t ms) { VirtualTime::Instance().Step(ms); }
    uint32_t Position() {
        uint32_t value = 0;
        EXPECT_EQ(player->Status(id, platform::CdStatusItem::Position, &value), 0);
        return value;
    }

    std::unique_ptr<disc::DiscPlayer> player;
    uint32_t id = 0;
};

double Cents(double hz, double want) { return 1200.0 * std::log2(hz / want); }

struct Case {
    int speed, cents;
    // This is 100 / speed, since each note takes one second at 100: a speed of 75 gives 4/3 s.
    double seconds;  // each tone's length
    double within;   // share of it each tone may be off; their mean within 1 %
};

class LiveTones : public LiveTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LiveTones, EachToneLastsAsLongAsTheSpeedSaysAtItsTransposedPitch) {
    const Case c = GetParam();
    // Cents become a frequency ratio: 1200 is a doubling, and -700 gives about 0.667.
    const double shift = std::pow(2.0, c.cents / 1200.0);
    const size_t frames = static_cast<size_t>(5.5 * c.seconds * kRate);
    ASSERT_EQ(player->SetLive(id, c.speed, c.cents), 0);
    player->CaptureOutput(frames);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 0, 0)), 0);
    // The division rounds down, so without the extra 10 ms the capture could end short: at speed
    // 75 about 323400 frames are 7333.3 ms, cut to 7333.
    Advance(frames * 1000 / kRate + 10);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2 * frames);

    const std::vector<double> lengths = RunLengths(NoteTrack(out, shift));
    ASSERT_GE(lengths.size(), 3u);
    double sum = 0.0;
    for (double length : lengths) {
        EXPECT_NEAR(length, c.seconds, c.within * c.seconds);
        sum += length;
    }
    // The lengths are differences of neighbouring note starts, so their sum is just the last start
    // minus the first. Errors at the starts between cancel, and the mean can be held to 1 % even
    // where single notes are allowed more.
    EXPECT_NEAR(sum / lengths.size(), c.seconds, 0.01 * c.seconds);
    // Note k of the scale sounds over output second k * c.seconds.
    for (int k = 1; k <= 4; ++k) {
        // The middle 60 % of the note, from 0.2 to 0.8 of it, keeps the changes at either side
        // out. At 2 s a note, note 1 is measured from 2.4 s to 3.6 s.
        const size_t from = static_cast<size_t>((k + 0.2) * c.seconds * kRate);
        const size_t span = static_cast<size_t>(0.6 * c.seconds * kRate);
        EXPECT_NEAR(Cents(MeasureHz(out, from, span), kScale[k] * shift), 0.0, 5.0) << "note " << k;
    }
    // The position shows the source's time: after about 5.5 tones, 0:05.
    EXPECT_EQ(platform::TmsfSecond(Position()), 5u);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LiveTones,
                         ::testing::Values(Case{50, 0, 2.0, 0.01}, Case{75, 100, 4.0 / 3.0, 0.01},
                                           Case{150, -700, 2.0 / 3.0, 0.02}),
                         [](const auto& info) {
                             // gtest allows no minus sign in these names, so cents are shifted by
                             // 1200, the size of the lowest value accepted: -700 becomes
                             // Speed150Cents500.
                             return "Speed" + std::to_string(info.param.speed) + "Cents" +
                                    std::to_string(info.param.cents + 1200);
                         });

TEST_F(LiveTest, ALoopGoesRoundThreeTimesWithNoSilenceAndNoStepAtItsJoins) {
    // E4 F4 G4 at 75 %: each pass 4 s of output.
    constexpr size_t kFrames = 12 * kRate + kRate / 2;
    ASSERT_EQ(player->SetLive(id, 75, 0), 0);
    ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 5, 0), platform::PassageEnd::Loop), 0);
    player->CaptureOutput(kFrames);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 2, 0)), 0);
    for (int ms = 0; ms < 12500; ms += 250) {
        Advance(250);
        const uint32_t at = Position();
        ASSERT_EQ(platform::TmsfTrack(at), 1u);
        ASSERT_GE(platform::TmsfSecond(at), 2u) << ms;
        ASSERT_LT(platform::TmsfSecond(at), 5u) << ms;
    }
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2 * kFrames);

    // Every note, the ones either side of a join too, lasts its 1.333 s.
    const std::vector<double> lengths = RunLengths(NoteTrack(out, 1.0));
    // At a join G4 gives way to E4, so it is seen as a change of note like any other. The 12.5 s
    // hold at most eight whole notes between changes.
    ASSERT_GE(lengths.size(), 7u);
    for (double length : lengths) EXPECT_NEAR(length, 4.0 / 3.0, 0.01 * 4.0 / 3.0);
    const double typical = Rms(out, kRate / 2, 3 * kRate);
    for (size_t at = 0; at + kRate / 20 <= kFrames; at += kRate / 100)
        ASSERT_GT(Rms(out, at, kRate / 20), 0.1 * typical) << "silent at " << at;
    // The first join is at 4 s, so this stretch, 0.5 s to 3.5 s, gives the largest step of the
    // notes alone. The check after it covers the joins at 4, 8 and 12 s, where a click would be a
    // larger step.
    const int own = LargestStep(out, kRate / 2, 3 * kRate + kRate / 2);
    EXPECT_LE(LargestStep(out, 3 * kRate, kFrames), own + own / 10);
}

TEST_F(LiveTest, ALoopsEndMovedBeforeWhatTheStretcherHasTakenGoesRoundAgainAtOnce) {
    // E4 F4 G4 looped at 50 %; the end moves from 0:05 to 0:04.8 once the
    // stretcher has taken frames past it: while 0:04.75 is heard (the end
    // still ahead) or 0:04.85 (behind). The A4 of 0:05 must never follow.
    for (uint64_t changeAt : {5500, 5700}) {
        SCOPED_TRACE(changeAt);
        SetUp();
        ASSERT_EQ(player->SetLive(id, 50, 0), 0);
        ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 5, 0), platform::PassageEnd::Loop), 0);
        player->CaptureOutput(10 * kRate);
        ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 2, 0)), 0);
        Advance(changeAt);
        ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 4, 60), platform::PassageEnd::Loop), 0);
        Advance(10000 - changeAt);
        const std::vector<int16_t> out = player->CapturedOutput();
        ASSERT_EQ(out.size(), 2u * 10 * kRate);
        // Sample index kRate is frame kRate / 2, half a second in, where the first E4 sounds: at
        // 50 % it lasts 2 s. Its level is the measure for the A4 below.
        const double note = ToneLevel(out.data() + kRate, kRate / 10, 329.63);
        // Windows of 100 ms start 50 ms apart, so a burst of A4 up to 50 ms long falls whole into
        // one of them.
        for (size_t at = 0; at + kRate / 10 <= 10 * kRate; at += kRate / 20)
            ASSERT_LT(ToneLevel(out.data() + 2 * at, kRate / 10, 440.0), 0.2 * note) << "at " << at;
    }
}

struct Change {
    const char* name;
    int speed, cents;        // as it plays first
    int newSpeed, newCents;  // from the change on
    // This is 440 Hz times the ratio of newCents; the speed does not come in, as it leaves the
    // pitch alone. -500 cents give 329.63.
    double newHz;            // what the steady A4 then sounds as
};

class LiveChange : public LiveTest, public ::testing::WithParamInterface<Change> {};

TEST_P(LiveChange, IsHeardWithinATenthOfASecondWithoutAClick) {
    const Change c = GetParam();
    ASSERT_EQ(player->SetLive(id, c.speed, c.cents), 0);
    player->CaptureOutput(2 * kRate);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 10, 0)), 0);
    Advance(1000);
    ASSERT_EQ(player->SetLive(id, c.newSpeed, c.newCents), 0);
    Advance(1000);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 4 * kRate);
    // Listening starts 100 ms after the change. Each case begins at 0 cents, so 440 Hz is the old
    // pitch that must have gone by then.
    const int16_t* heard = out.data() + 2 * (kRate + kRate / 10);
    EXPECT_GT(ToneLevel(heard, kRate / 20, c.newHz), 4.0 * ToneLevel(heard, kRate / 20, 440.0));
    const int before = LargestStep(out, kRate / 2, kRate - kRate / 10);
    const int after = LargestStep(out, kRate + kRate / 2, 2 * kRate);
    // A higher pitch has steeper waves, so the larger of the two sides is the limit: an octave up
    // about doubles the steps by itself.
    const int most = std::max(before, after);
    EXPECT_LE(LargestStep(out, kRate - kRate / 10, kRate + kRate / 2), most + most / 10);
    // Windows of 20 ms, 5 ms apart, catch a short dip in level that no single step between samples
    // would show.
    for (size_t at = kRate / 2; at + kRate / 50 <= 2 * kRate; at += kRate / 200)
        ASSERT_GT(Rms(out, at, kRate / 50), 0.25 * Rms(out, kRate / 2, kRate / 4)) << "dip at " << at;
}

INSTANTIATE_TEST_SUITE_P(Changes, LiveChange,
                         ::testing::Values(Change{"FromUntouchedToAnOctaveUp", 100, 0, 100, 1200, 880.0},
                                           Change{"AFifthUpAt75", 75, 0, 75, 700, 659.26},
                                           Change{"SlowerAndDownAFourth", 120, 0, 60, -500, 329.63}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveTest, AHaltForgetsWhatWasInFlight) {
    // At 50 % the scale's D4 is in flight; from a seek to 0:06 only B4 sounds.
    ASSERT_EQ(player->SetLive(id, 50, 0), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 1, 0)), 0);
    Advance(1000);
    ASSERT_EQ(player->Pause(id), 0);
    ASSERT_EQ(player->Seek(id, PackTmsf(1, 0, 6, 0)), 0);
    // Armed only after the pause and the seek, so the first frames captured are the first of the
    // new play; any D4 still held would show in them.
    player->CaptureOutput(kRate / 2);
    ASSERT_EQ(player->Play(id), 0);
    Advance(500);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), kRate);
    EXPECT_LT(ToneLevel(out.data(), kRate / 2, 293.66), 0.05 * ToneLevel(out.data(), kRate / 2, 493.88));
}

TEST_F(LiveTest, BackAt100AndNoCentsTheNextPlayIsTheDiscBitForBit) {
    ASSERT_EQ(player->SetLive(id, 60, 300), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(4, 0, 3, 0)), 0);
    Advance(700);
    ASSERT_EQ(player->SetLive(id, 100, 0), 0);
    ASSERT_EQ(player->Stop(id), 0);
    player->CaptureOutput(kRate);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(4, 0, 3, 0)), 0);
    Advance(1000);
    const std::vector<int16_t> out = player->CapturedOutput();

    // The clock starts from zero again for a second player that never has SetLive called, which
    // gives the plain disc to compare with.
    VirtualTime::Instance().Reset();
    auto bare = disc::CreateDemoDiscPlayer(VirtualTime::Instance());
    uint32_t bareId = 0;
    ASSERT_EQ(bare->Open(&bareId), 0);
    ASSERT_EQ(bare->SetTimeFormat(bareId, platform::kTimeFormatTmsf), 0);
    bare->CaptureOutput(kRate);
    ASSERT_EQ(bare->PlayFrom(bareId, PackTmsf(4, 0, 3, 0)), 0);
    Advance(1000);
    EXPECT_EQ(out, bare->CapturedOutput());
}

TEST_F(LiveTest, RefusesSpeedsAndPitchesOutOfRange) {
    struct Bad {
        int speed, cents;
    };
    // These are values one step beyond each limit, then a zero and a negative speed. The accepted
    // ranges are 25 to 150 and -1200 to 1200, and two of their corners are tried below.
    for (const Bad b : {Bad{24, 0}, Bad{151, 0}, Bad{0, 0}, Bad{-100, 0}, Bad{100, 1201}, Bad{100, -1201}})
        EXPECT_EQ(player->SetLive(id, b.speed, b.cents), platform::kCdErrorOutOfRange) << b.speed << " " << b.cents;
    // The speed and cents are valid here, so only the id can be refused.
    EXPECT_EQ(player->SetLive(id + 1, 50, 0), platform::kCdErrorInvalidDevice);
    for (const Bad b : {Bad{25, -1200}, Bad{150, 1200}}) EXPECT_EQ(player->SetLive(id, b.speed, b.cents), 0);
}

}  // namespace
