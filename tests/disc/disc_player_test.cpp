// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/disc_player.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc/generated_disc.h"
#include "platform/cd_line.h"
#include "testing/virtual_time.h"
#include "tests/disc/tone_measure.h"
#include "tests/disc/within_time.h"

using platform::CdStatusItem;
using platform::PackTmsf;
using platform::VirtualTime;
namespace disc = platform::disc;

namespace {

// Runs each test against the process-wide virtual clock and CD line, with a fresh demo disc player
// opened and set to TMSF, so that positions read as track, minute, second and CD frame. The player
// only moves on when a test calls Advance, which makes exact positions and frame counts testable.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock and the line are singletons that outlive a test, so both are emptied before
        // the player is made; otherwise time or sound left by an earlier test would count in this
        // one.
        VirtualTime::Instance().Reset();
        platform::CdLine::Instance().Clear();
        player = disc::CreateDemoDiscPlayer(platform::VirtualTime::Instance());
        ASSERT_EQ(player->Open(&id), 0);
        ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatTmsf), 0);
    }
    void TearDown() override { platform::CdLine::Instance().Clear(); }

    // The odd starting value makes a Status that reports success without writing its answer show
    // up as a wrong number. EXPECT is used because gtest's ASSERT macros need a function that
    // returns void.
    uint32_t Item(CdStatusItem item) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(player->Status(id, item, &value), 0);
        return value;
    }
    uint32_t Position() { return Item(CdStatusItem::Position); }
    // The sound and position for the stepped time are there when Step returns, so tests check them
    // on the next line without waiting.
    void Advance(uint64_t ms) { VirtualTime::Instance().Step(ms); }
    // What the CD line holds now, emptied.
    std::vector<int16_t> DrainLine() {
        // Available and Read count stereo frames while the vector counts samples, hence the
        // factors of two. The buffer is sized first, then trimmed to what Read really handed over.
        std::vector<int16_t> frames(2 * platform::CdLine::Instance().Available());
        frames.resize(2 * platform::CdLine::Instance().Read(frames.data(), frames.size() / 2));
        return frames;
    }

    std::unique_ptr<disc::DiscPlayer> player;
    uint32_t id = 0;
};

TEST_F(PlayerTest, DemoDiscTableOfContents) {
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 1u);
    EXPECT_EQ(Item(CdStatusItem::NumberOfTracks), 5u);
    // The lengths add up to four minutes, and the tracks start at 0:00, 0:45, 1:45, 2:15 and 3:35.
    // Later tests lean on these starts when a time crosses a track or is given in MSF.
    const uint32_t expected[] = {platform::PackMsf(0, 45, 0), platform::PackMsf(1, 0, 0),
                                 platform::PackMsf(0, 30, 0), platform::PackMsf(1, 20, 0),
                                 platform::PackMsf(0, 25, 0)};
    for (uint32_t track = 1; track <= 5; ++track) {
        uint32_t msf = 0;
        ASSERT_EQ(player->TrackLength(id, track, &msf), 0);
        EXPECT_EQ(msf, expected[track - 1]) << "track " << track;
    }
    uint32_t msf = 0x1234;
    // Tracks count from 1, so 6 and 0 are the nearest numbers outside a disc of five.
    EXPECT_EQ(player->TrackLength(id, 6, &msf), platform::kCdErrorOutOfRange);
    EXPECT_EQ(player->TrackLength(id, 0, &msf), platform::kCdErrorOutOfRange);
    EXPECT_EQ(msf, 0x1234u) << "a failed query leaves its value";
}

// The documented notes of each demo track, measured on the disc itself.
TEST(DemoDisc, TracksHoldTheirDocumentedNotes) {
    // Reads the source directly, with no player or clock between, so a wrong note here lies in the
    // disc and not in the playing.
    auto demo = disc::MakeDemoDisc();
    // Times are seconds from the track's own start, set a little after a note begins. Track 1
    // changes note each second and comes round after eight: second 44 is five rounds and four
    // notes on, so it holds the fifth note, G4 at 392 Hz.
    struct Case {
        int track;
        double atSecond;
        double hz;
    } cases[] = {
        {1, 0.1, 261.63}, {1, 2.1, 329.63}, {1, 7.1, 523.25}, {1, 8.1, 261.63}, {1, 44.1, 392.00},
        {2, 0.5, 440.00}, {2, 59.0, 440.00},
        {4, 0.05, 329.63}, {4, 1.55, 392.00}, {4, 4.05, 261.63}, {4, 72.05, 329.63},
        {5, 0.1, 220.00}, {5, 12.1, 440.00}, {5, 24.1, 880.00},
    };
    // Room for 0.4 s of stereo, which the chord needs. The single notes use a fifth of it, 3528
    // frames or 0.08 s, to stay inside one note.
    std::vector<int16_t> frames(2 * 17640);
    for (const Case& c : cases) {
        const uint64_t start = uint64_t{demo->TrackStart(c.track)} * disc::kFramesPerSector +
                               static_cast<uint64_t>(c.atSecond * 44100);
        ASSERT_TRUE(demo->Read(start, frames.data(), 17640 / 5));
        EXPECT_NEAR(MeasureHz(frames.data(), 17640 / 5), c.hz, c.hz * 0.01)
            << "track " << c.track << " at " << c.atSecond << " s";
        EXPECT_EQ(frames[0], frames[1]) << "both channels carry the same signal";
    }
    // Track 3: the A minor chord, and nothing of A4.
    const uint64_t chord = uint64_t{demo->TrackStart(3)} * disc::kFramesPerSector + 44100;
    ASSERT_TRUE(demo->Read(chord, frames.data(), 17640));
    // Each chord tone is measured by itself, since a single pitch reading means little for three
    // notes at once. The 440 Hz check that follows is an octave above the 220 Hz tone, where an
    // overtone of it would show.
    for (double hz : {220.0, 261.63, 329.63}) EXPECT_GT(ToneLevel(frames.data(), 17640, hz), 3000.0) << hz;
    EXPECT_LT(ToneLevel(frames.data(), 17640, 440.0), 300.0);
    // Track 4's last beat of each phrase is a rest.
    const uint64_t rest = uint64_t{demo->TrackStart(4)} * disc::kFramesPerSector + 7 * 44100 + 22050 + 1000;
    // The window runs from about 7.52 s to 7.75 s into the track, clear of the moment the rest
    // begins.
    ASSERT_TRUE(demo->Read(rest, frames.data(), 10000));
    EXPECT_LT(ToneLevel(frames.data(), 10000, 293.66), 10.0);
}

TEST_F(PlayerTest, PlayMovesWithVirtualTimeAndFeedsTheCdLine) {
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 0, 0)), 0);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModePlay);
    Advance(500);
    const std::vector<int16_t> heard = DrainLine();
    // Half a second is 22050 frames, and each frame is two samples.
    ASSERT_EQ(heard.size(), 2u * 22050);
    EXPECT_NEAR(MeasureHz(heard, 1000, 21000), 440.0, 2.0);
    Advance(1000);
    // The position is rounded down to a whole CD frame: 112 frames are one second of 75 and 37
    // more.
    EXPECT_EQ(Position(), PackTmsf(2, 0, 1, 37));  // 1.5 s = 112.5 CD frames
    EXPECT_EQ(Item(CdStatusItem::CurrentTrack), 2u);
}

TEST_F(PlayerTest, PauseHoldsThePlaceAndThePlayResumesIt) {
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 3, 0)), 0);
    Advance(1000);
    ASSERT_EQ(player->Pause(id), 0);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModePause);
    // Empties what was played before the pause, so that the check for an empty line below counts
    // only sound made while paused.
    DrainLine();
    Advance(2000);
    EXPECT_EQ(Position(), PackTmsf(1, 0, 4, 0));
    EXPECT_EQ(platform::CdLine::Instance().Available(), 0u) << "nothing is heard while paused";
    ASSERT_EQ(player->Play(id), 0);
    Advance(500);
    EXPECT_EQ(Position(), PackTmsf(1, 0, 4, 37));
    // Second 4 of track 1 is G4.
    const std::vector<int16_t> heard = DrainLine();
    EXPECT_NEAR(MeasureHz(heard, 1000, 20000), 392.0, 2.0);
}

TEST_F(PlayerTest, SeekAndStopLeaveTheDriveStopped) {
    ASSERT_EQ(player->Play(id), 0);
    Advance(300);
    // Seeking during play does not carry on from the new place: the drive stops there and waits
    // for a Play.
    ASSERT_EQ(player->Seek(id, PackTmsf(4, 1, 2, 0)), 0);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
    EXPECT_EQ(Position(), PackTmsf(4, 1, 2, 0));
    EXPECT_EQ(Item(CdStatusItem::CurrentTrack), 4u);
    Advance(1000);
    EXPECT_EQ(Position(), PackTmsf(4, 1, 2, 0));
    ASSERT_EQ(player->Play(id), 0);
    Advance(1000);
    ASSERT_EQ(player->Stop(id), 0);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
    Advance(1000);
    // One second of play from 1:02 gives 1:03, and the second after Stop adds nothing; Stop keeps
    // the place instead of going back to the start.
    EXPECT_EQ(Position(), PackTmsf(4, 1, 3, 0));
    // Times that name no track, or past a track's end.
    EXPECT_EQ(player->Seek(id, PackTmsf(6, 0, 0, 0)), platform::kCdErrorOutOfRange);
    EXPECT_EQ(player->Seek(id, PackTmsf(0, 0, 0, 0)), platform::kCdErrorOutOfRange);
    // The refused seeks have left the place alone.
    EXPECT_EQ(Position(), PackTmsf(4, 1, 3, 0));
    // Track 3 lasts 30 s, so 0:31 in it is carried over to one second into track 4.
    ASSERT_EQ(player->Seek(id, PackTmsf(3, 0, 31, 0)), 0);
    EXPECT_EQ(Position(), PackTmsf(4, 0, 1, 0)) << "a time past the track's end lies in the next";
    ASSERT_EQ(player->Seek(id, PackTmsf(5, 9, 0, 0)), 0);
    EXPECT_EQ(Position(), PackTmsf(5, 0, 25, 0)) << "and past the disc's end, at its end";
}

TEST_F(PlayerTest, PlaysOnAcrossATrackBoundary) {
    // Room for three seconds, twice what the test plays, so the size checked below is set by the
    // playing and not by the capture's limit.
    player->CaptureOutput(3 * 44100);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 44, 0)), 0);
    Advance(1500);
    EXPECT_EQ(Item(CdStatusItem::CurrentTrack), 2u);
    EXPECT_EQ(Position(), PackTmsf(2, 0, 0, 37));
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModePlay);
    const std::vector<int16_t> out = player->CapturedOutput();
    // 1.5 s is 66150 frames: 44100 from the end of track 1, then 22050 of track 2, with none lost
    // or added at the boundary.
    ASSERT_EQ(out.size(), 2u * 66150);
    // The two windows cover frames 1000 to 41000 and 45100 to 65100, keeping both off the join at
    // frame 44100, where two pitches would mix.
    EXPECT_NEAR(MeasureHz(out, 1000, 40000), 392.0, 2.0);   // track 1's last second, G4
    EXPECT_NEAR(MeasureHz(out, 45100, 20000), 440.0, 2.0);  // track 2
}

TEST_F(PlayerTest, StopsByItselfAtTheEndOfTheDisc) {
    // One second is left from here, so the step of 1000 ms lands exactly on the disc's end.
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(5, 0, 24, 0)), 0);
    Advance(1000);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
    EXPECT_EQ(Position(), PackTmsf(5, 0, 25, 0));
    DrainLine();
    Advance(1000);
    EXPECT_EQ(platform::CdLine::Instance().Available(), 0u);
    // Play at the end still reports success; only the mode shows that nothing started.
    ASSERT_EQ(player->Play(id), 0);  // nothing left to play
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
}

TEST_F(PlayerTest, PositionInMsfCountsFromTheDiscWithTheLeadIn) {
    ASSERT_EQ(player->Seek(id, PackTmsf(2, 0, 10, 5)), 0);
    ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatMsf), 0);
    // Track 2 starts at 0:45, so the place is 0:55:05 into the disc, and the two seconds of
    // lead-in make it 0:57:05.
    EXPECT_EQ(Position(), platform::PackMsf(0, 57, 5));
    // Seek in MSF takes an MSF time: 2:02:00 is 2:00 into the disc, 0:15 into track 3.
    ASSERT_EQ(player->Seek(id, platform::PackMsf(2, 2, 0)), 0);
    // Changing the format changes only how the place is told, not the place itself.
    ASSERT_EQ(player->SetTimeFormat(id, platform::kTimeFormatTmsf), 0);
    EXPECT_EQ(Position(), PackTmsf(3, 0, 15, 0));
    EXPECT_EQ(player->SetTimeFormat(id, 7), platform::kCdErrorOutOfRange);
}

TEST_F(PlayerTest, DoorTakesAVirtualDiscOutUntilItCloses) {
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 5, 0)), 0);
    Advance(200);
    ASSERT_EQ(player->DoorOpen(id), 0);
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 0u);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeOpen);
    uint32_t value = 77;
    // With the door open a query fails and must leave the caller's value as it was.
    EXPECT_NE(player->Status(id, CdStatusItem::NumberOfTracks, &value), 0);
    EXPECT_EQ(value, 77u);
    EXPECT_NE(player->Play(id), 0);
    DrainLine();
    Advance(500);
    EXPECT_EQ(platform::CdLine::Instance().Available(), 0u);
    ASSERT_EQ(player->DoorClosed(id), 0);
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 1u);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
    EXPECT_EQ(Item(CdStatusItem::NumberOfTracks), 5u);
    // The disc comes back at its start, not at the 0:05 where play had been.
    EXPECT_EQ(Position(), PackTmsf(1, 0, 0, 0));
}

TEST_F(PlayerTest, EmptyDriveAndInsertedTestDiscs) {
    player->RemoveDisc();
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 0u);
    // An empty drive with its door shut reports not ready, a different mode from the open door
    // tested above.
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeNotReady);
    EXPECT_NE(player->Play(id), 0);
    ASSERT_EQ(player->DoorOpen(id), 0);
    ASSERT_EQ(player->DoorClosed(id), 0);
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 0u) << "closing an empty tray brings no disc";

    // Discs are swapped while the device stays open, and the id from SetUp goes on working. Sixty
    // tracks of 20 s take the track number well beyond the demo disc's five.
    player->InsertDisc(disc::DiscPlayer::MakeSyntheticDisc(std::vector<uint32_t>(60, 20)));
    EXPECT_EQ(Item(CdStatusItem::MediaPresent), 1u);
    EXPECT_EQ(Item(CdStatusItem::NumberOfTracks), 60u);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(55, 0, 19, 0)), 0);
    Advance(1500);
    EXPECT_EQ(Item(CdStatusItem::CurrentTrack), 56u);
    EXPECT_EQ(Position(), PackTmsf(56, 0, 0, 37));

    // Put in over the disc already there. The lengths are in seconds, so 240 reads as 4:00 and 205
    // as 3:25.
    player->InsertDisc(disc::DiscPlayer::MakeSyntheticDisc({205, 130, 239, 240}));
    uint32_t msf = 0;
    ASSERT_EQ(player->TrackLength(id, 4, &msf), 0);
    EXPECT_EQ(msf, platform::PackMsf(4, 0, 0));
    ASSERT_EQ(player->TrackLength(id, 1, &msf), 0);
    EXPECT_EQ(msf, platform::PackMsf(3, 25, 0));
    // Clears the previous disc's sound, or the pitch measured below would be partly that of its
    // tracks 55 and 56.
    DrainLine();
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 0, 0)), 0);
    Advance(500);
    EXPECT_NEAR(MeasureHz(DrainLine(), 1000, 20000), 233.08, 2.0);  // track 2: A#3
}

TEST(DiscPlayerOpen, ErrorCodesAndDeviceIds) {
    auto player = disc::CreateDemoDiscPlayer(platform::VirtualTime::Instance());
    uint32_t id = 0;
    // A device held by someone else gives the same error as a second Open on this player, checked
    // further down.
    player->SetHeldElsewhere(true);
    EXPECT_EQ(player->Open(&id), platform::kCdErrorMustUseShareable);
    player->SetHeldElsewhere(false);
    for (int code : {platform::kCdErrorDeviceOpen, platform::kCdErrorDuplicateAlias}) {
        player->ForceOpenError(code);
        EXPECT_EQ(player->Open(&id), code);
        EXPECT_FALSE(player->IsOpen());
    }
    // Zero takes the forced error away, so the next Open goes through.
    player->ForceOpenError(0);
    ASSERT_EQ(player->Open(&id), 0);
    uint32_t second = 0;
    EXPECT_EQ(player->Open(&second), platform::kCdErrorMustUseShareable) << "one holder at a time";
    uint32_t value = 0;
    EXPECT_EQ(player->Status(0xFFFFFFFF, CdStatusItem::MediaPresent, &value), platform::kCdErrorInvalidDevice);
    EXPECT_EQ(player->Play(0xFFFFFFFF), platform::kCdErrorInvalidDevice);
    ASSERT_EQ(player->Play(id), 0);
    ASSERT_EQ(player->Close(id), 0);
    EXPECT_FALSE(player->IsPlaying()) << "closing the device stops the disc";
    // The id dies with Close, and the next Open hands out a different one, so a stale id cannot
    // reach the new holder's device.
    EXPECT_EQ(player->Close(id), platform::kCdErrorInvalidDevice);
    ASSERT_EQ(player->Open(&second), 0);
    EXPECT_NE(second, id);

    // Creating the player still works for "none"; the missing drive is told by Open.
    auto none = disc::CreateDiscPlayer("none", platform::VirtualTime::Instance());
    EXPECT_EQ(none->Open(&id), platform::kCdErrorCannotLoadDriver);
    auto demo = disc::CreateDiscPlayer("demo", platform::VirtualTime::Instance());
    ASSERT_EQ(demo->Open(&id), 0);
    ASSERT_EQ(demo->Status(id, CdStatusItem::NumberOfTracks, &value), 0);
    EXPECT_EQ(value, 5u);
}

}  // namespace

namespace {

// The largest step from one left sample to the next in frames [from, to).
int LargestStep(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    int most = 0;
    // Starts at frame 1 at the earliest because each frame is compared with the one before it. The
    // caller keeps `to` within the frames held; an empty range gives 0.
    for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
        most = std::max(most, std::abs(stereo[2 * i] - stereo[2 * (i - 1)]));
    return most;
}

}  // namespace

TEST_F(PlayerTest, LoopsAPassageToTheFrameAndNeverPlaysWhatFollows) {
    // E4 F4 G4 of the scale; A4 follows at 0:05.
    constexpr size_t kLoop = 3 * 44100;
    player->CaptureOutput(3 * kLoop);
    // The end is exclusive: 0:02 to 0:05 is three seconds, and the frame at 0:05 is never played.
    ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 5, 0), platform::PassageEnd::Loop), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 2, 0)), 0);
    Advance(9000);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModePlay);
    // At the exact end of a round the place already reads as the loop's start, not as 0:05.
    EXPECT_EQ(Position(), PackTmsf(1, 0, 2, 0));  // three whole rounds
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2 * 3 * kLoop);
    // Each left sample of rounds one and two must equal the one a round later, so a single frame
    // too many or too few anywhere shows.
    for (size_t i = 0; i < 2 * kLoop; ++i) ASSERT_EQ(out[2 * i], out[2 * (i + kLoop)]) << i;
    for (size_t second = 0; second < 9; ++second) {
        const int16_t* s = out.data() + 2 * 44100 * second;
        // The limit is relative: A4 may reach 2% of the level of the note that second really
        // holds, whose pitch is measured away from the second's edges.
        EXPECT_LT(ToneLevel(s, 44100, 440.0), 0.02 * ToneLevel(s, 44100, MeasureHz(s + 4000, 30000)))
            << "second " << second;
    }
}

TEST_F(PlayerTest, ALoopsEndMovedBeforeThePlayedFrameGoesRoundAgainAtOnce) {
    // The scale's E4 F4 G4 looped; at 0:04.9 the end moves to 0:04.8. The A4
    // of 0:05 must not follow.
    player->CaptureOutput(6 * 44100);
    ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 5, 0), platform::PassageEnd::Loop), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 2, 0)), 0);
    // 0:02 and 2.9 s more is 0:04.9, a tenth of a second beyond the end set next (60 CD frames are
    // 0.8 s).
    Advance(2900);
    ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 2, 0), PackTmsf(1, 0, 4, 60), platform::PassageEnd::Loop), 0);
    // The jump back happens in SetPassage itself, before any more time passes.
    EXPECT_EQ(Position(), PackTmsf(1, 0, 2, 0));
    Advance(3100);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2u * 6 * 44100);
    for (size_t second = 0; second < 6; ++second) {
        const int16_t* s = out.data() + 2 * 44100 * second;
        // After the early jump the notes no longer line up with whole seconds of the capture, and
        // one second can hold parts of two. The strongest of the three loop notes is therefore the
        // yardstick.
        const double passage = std::max({ToneLevel(s, 44100, 329.63), ToneLevel(s, 44100, 349.23),
                                         ToneLevel(s, 44100, 392.0)});
        EXPECT_LT(ToneLevel(s, 44100, 440.0), 0.02 * passage) << "second " << second;
    }
}

TEST_F(PlayerTest, TheLoopsJoinStepsNoMoreThanTheSignalItself) {
    // A steady A4 cut where its phase does not meet itself: joined bare, the
    // wave would jump by a good part of its height.
    constexpr size_t kLoop = 2 * 44100 + 37 * 588;
    player->CaptureOutput(2 * kLoop);
    ASSERT_EQ(player->SetPassage(id, PackTmsf(2, 0, 10, 0), PackTmsf(2, 0, 12, 37), platform::PassageEnd::Loop), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(2, 0, 10, 0)), 0);
    // Two rounds are 219912 frames and five seconds are 220500, so the capture fills up and its
    // size is exactly two rounds.
    Advance(5000);
    const std::vector<int16_t> out = player->CapturedOutput();
    ASSERT_EQ(out.size(), 2 * 2 * kLoop);
    // The loop holds 1097 and a fifteenth cycles of 440 Hz, while neighbouring samples lie about a
    // hundredth of a cycle apart, so a bare join would step far more than the tone does. The
    // tone's own largest step is taken inside the first round, away from both ends, and the join
    // may exceed it by a tenth.
    const int own = LargestStep(out, 1000, kLoop - 1000);
    EXPECT_LE(LargestStep(out, kLoop - 1000, kLoop + 1000), own + own / 10);
}

TEST_F(PlayerTest, StopsAtAPassageEndToTheFrameAndForgetsAPassageWhenTold) {
    player->CaptureOutput(10 * 44100);
    ASSERT_EQ(player->SetPassage(id, PackTmsf(1, 0, 10, 0), PackTmsf(1, 0, 14, 21), platform::PassageEnd::Stop), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 10, 0)), 0);
    Advance(6000);
    EXPECT_EQ(Item(CdStatusItem::Mode), platform::kModeStop);
    EXPECT_EQ(Position(), PackTmsf(1, 0, 14, 21));
    // 4 s and 21 CD frames of 588 are 188748 frames. The capture has room for ten seconds and six
    // are stepped, so only the passage's end can account for this size.
    EXPECT_EQ(player->CapturedOutput().size(), 2u * (4 * 44100 + 21 * 588));

    ASSERT_EQ(player->SetPassage(id, 0, 0, platform::PassageEnd::None), 0);
    ASSERT_EQ(player->PlayFrom(id, PackTmsf(1, 0, 10, 0)), 0);
    Advance(6000);
    // Six seconds from 0:10 run past the old end at 0:14:21, which shows that the passage is gone.
    EXPECT_EQ(Position(), PackTmsf(1, 0, 16, 0));
    EXPECT_EQ(player->SetPassage(id, PackTmsf(9, 0, 0, 0), PackTmsf(9, 0, 1, 0), platform::PassageEnd::Loop),
              platform::kCdErrorOutOfRange);
}

namespace {

// A disc whose reads wait until the test lets them go: a drive spinning up,
// a file far into a slow seek.
class StuckDisc : public disc::DiscSource {
public:
    StuckDisc() { SetTrackLengths({75 * 60}); }
    bool Read(uint64_t, int16_t* out, size_t frames) override {
        std::unique_lock lock(mutex_);
        // Never set back, so WaitForARead also returns when the read began before it was called.
        reading_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, which lets WaitForARead and Release take it meanwhile. As
        // released_ stays set, later reads pass straight through with silence.
        changed_.wait(lock, [this] { return released_; });
        std::fill(out, out + 2 * frames, int16_t{0});
        return true;
    }
    void WaitForARead() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return reading_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reading_ = false, released_ = false;
};

// The window asks for the position while the player thread is in a read:
// the answer comes at once, and so do a stop and a close. (The forked
// child has only this thread: a lock the read held would never come free.)
TEST(RealClock, StatusStopAndCloseNeverWaitForARead) {
    setenv("LENTARO_CDOUT", "null", 1);
    auto stuck = std::make_unique<StuckDisc>();
    // The player takes ownership of the disc; this plain pointer is for steering it and is good
    // only while the player lives.
    StuckDisc* source = stuck.get();
    disc::DiscPlayer player(std::move(stuck), platform::SteadyClock());
    uint32_t id = 0;
    ASSERT_EQ(player.Open(&id), 0);
    ASSERT_EQ(player.Play(id), 0);
    // Without this the questions could be asked before the player thread is in Read, and the test
    // would pass without proving anything.
    source->WaitForARead();
    const std::string answer = AnswerWithin(20, [&] {
        uint32_t mode = 0, position = 0;
        // The order matters: mode and position are asked while the disc still plays, and only then
        // come Stop and Close.
        const bool ok = player.Status(id, CdStatusItem::Mode, &mode) == 0 &&
                        player.Status(id, CdStatusItem::Position, &position) == 0 && player.Stop(id) == 0 &&
                        player.Close(id) == 0;
        return std::string(ok && mode == platform::kModePlay ? "answered" : "wrong answer");
    });
    // Lets the read in this process finish; nothing else would wake it, so it has to come before
    // the player is destroyed.
    source->Release();
    EXPECT_EQ(answer, "answered");
    // The Stop and Close above ran in the forked child, so here the device is still open and its
    // id still valid.
    EXPECT_EQ(player.Stop(id), 0);
}

}  // namespace
