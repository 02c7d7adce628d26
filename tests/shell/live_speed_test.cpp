// SPDX-License-Identifier: GPL-3.0-or-later
// Live speed and pitch in the whole program: the keys, the status text, the
// drive playing at the chosen speed, and a recording made meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "disc/disc_player.h"
#include "resources/control_ids.h"
#include "testing/headless/headless_window_system.h"
#include "tests/disc/note_runs.h"
#include "tests/shell/shell_test_support.h"

namespace {

bool Press(Harness& h, const char* keys) { return h.Ui().PressMenuKey(h.Main(), keys); }

TEST(LiveSpeed, TheKeysStepTheSpeedWithinItsRangeAndSayIt) {
    Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=35\nLive Pitch=-130\n"));
    h.Ui().SetFocus(h.Main(), ids::kTrackList);
    ASSERT_TRUE(Press(h, "Ctrl+Down"));
    EXPECT_EQ(h.Cd().LiveSpeed(), 30);
    EXPECT_EQ(h.Text(ids::kStatusBar), "Speed 30%, pitch -1 semitone -30 cents");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Press(h, "Ctrl+Down"));
    EXPECT_EQ(h.Cd().LiveSpeed(), 25);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(Press(h, "Ctrl+Up"));
    EXPECT_EQ(h.Cd().LiveSpeed(), 150);
    EXPECT_EQ(h.Cd().LivePitch(), -130);
    h.Session().SetLive(100, 0);
    EXPECT_EQ(h.Text(ids::kStatusBar), "Speed 100%, pitch +0 semitones");
    h.Close();
    EXPECT_NE(h.ReadSettingsFile().find("Live Speed=100\nLive Pitch=0\n"), std::string::npos);
}

TEST(LiveSpeed, TheFieldsCommitOnEnterWithinTheirRangesAndShowWhatIsInForce) {
    Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=80\nLive Pitch=-130\n"));
    EXPECT_EQ(h.Text(ids::kLiveSpeedField), "80");
    EXPECT_EQ(h.Text(ids::kLiveSemitonesField), "-1");
    EXPECT_EQ(h.Text(ids::kLiveCentsField), "-30");
    struct Case {
        int field;
        const char* typed;
        int speed, pitch;
        const char* shown;
    };
    // An octave either way at most: -12 semitones take no cents below them.
    const Case cases[] = {
        {ids::kLiveSpeedField, "60", 60, -130, "60"},     {ids::kLiveSpeedField, "10", 25, -130, "25"},
        {ids::kLiveSpeedField, "999", 150, -130, "150"},  {ids::kLiveSpeedField, "x", 150, -130, "150"},
        {ids::kLiveSpeedField, "", 150, -130, "150"},     {ids::kLiveSemitonesField, "+2", 150, 170, "+2"},
        {ids::kLiveSemitonesField, "-13", 150, -1200, "-12"}, {ids::kLiveCentsField, "+70", 150, -1150, "+50"},
        {ids::kLiveCentsField, "7c", 150, -1150, "+50"},  {ids::kLiveSemitonesField, "12", 150, 1200, "+12"},
        {ids::kLiveCentsField, "-50", 150, 1150, "-50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " \"" + c.typed + "\"");
        h.Type(c.field, c.typed);
        h.Enter(c.field);
        EXPECT_EQ(h.Cd().LiveSpeed(), c.speed);
        EXPECT_EQ(h.Cd().LivePitch(), c.pitch);
        EXPECT_EQ(h.Text(c.field), c.shown);
    }
    // The keys show their step in the field; Tab goes on through the fields
    // and into the ring.
    ASSERT_TRUE(Press(h, "Ctrl+Down"));
    EXPECT_EQ(h.Text(ids::kLiveSpeedField), "145");
    h.Ui().SetFocus(h.Main(), ids::kLiveSpeedField);
    h.Tab(ids::kLiveSpeedField);
    EXPECT_EQ(h.Focused(), ids::kLiveSemitonesField);
    h.Tab(ids::kLiveSemitonesField);
    h.Tab(ids::kLiveCentsField);
    EXPECT_EQ(h.Focused(), ids::kWaveRec);  // wave Play and Stop are off with nothing recorded
}

TEST(LiveSpeed, TheDrivePlaysAtTheStoredSpeedAndARecordingTakesTheSourcesOwnFrames) {
    // The scale's D4 E4 F4 G4 as the cycle, first at 50 %.
    Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=50\n[Wave Settings]\nSample Frequency=3\n"
                                    "Bits Per Sample=1\n"));
    ASSERT_TRUE(h.Started());
    h.Disc().CaptureOutput(6 * 44100);
    RecordCycle(h, 1, "0:01", "0:05");
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Recording);
    h.Advance(6000);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    // Recorded at the source's own speed: four notes of a second each.
    EXPECT_EQ(h.Wave().File(0).length, 4u * 44100 * 2);
    const std::string saved = h.TempDir() + "/recorded.wav";
    h.AcceptNextSave(saved);
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuSaveUnconverted));
    const std::vector<char> bytes = ReadAll(saved);
    ASSERT_EQ(bytes.size(), 64040u + 4 * 44100 * 2);
    std::vector<int16_t> recorded;
    for (size_t at = 64040; at + 1 < bytes.size(); at += 2) {
        const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
        recorded.insert(recorded.end(), {sample, sample});
    }
    const std::vector<double> notes = RunLengths(NoteTrack(recorded, 1.0));
    ASSERT_EQ(notes.size(), 2u);
    for (double length : notes) EXPECT_NEAR(length, 1.0, 0.01);
    for (size_t at = 0; at + 2205 <= recorded.size() / 2; at += 441)
        ASSERT_GT(Rms(recorded, at, 2205), 500.0) << "silent at " << at;
    std::vector<int16_t> heard = h.Disc().CapturedOutput();
    heard.resize(2 * 4 * 44100);
    const std::vector<double> whileRecording = RunLengths(NoteTrack(heard, 1.0));
    ASSERT_EQ(whileRecording.size(), 2u);
    for (double length : whileRecording) EXPECT_NEAR(length, 1.0, 0.01);

    // Then the cycle plays at 50 % again.
    h.Disc().CaptureOutput(9 * 44100);
    h.Click(ids::kCdPlay);
    h.Advance(9000);
    const std::vector<double> lengths = RunLengths(NoteTrack(h.Disc().CapturedOutput(), 1.0));
    ASSERT_GE(lengths.size(), 2u);
    for (double length : lengths) EXPECT_NEAR(length, 2.0, 0.02);
}

// The slider and the field show one speed: whichever the user moves, the
// other follows, and so do the keys of the Practice menu.
TEST(LiveSpeed, TheSliderAndTheFieldAgreeWhicheverMoves) {
    Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=80\n"));
    auto& ui = h.Ui();
    const auto agree = [&](int speed) {
        EXPECT_EQ(h.Cd().LiveSpeed(), speed);
        EXPECT_EQ(ui.SliderValue(h.Main(), ids::kLiveSpeedSlider), speed);
        EXPECT_EQ(h.Text(ids::kLiveSpeedField), std::to_string(speed));
    };
    agree(80);
    h.Type(ids::kLiveSpeedField, "999");
    h.Enter(ids::kLiveSpeedField);
    agree(150);
    ASSERT_TRUE(Press(h, "Ctrl+Down"));
    agree(145);
    struct Case {
        int key, speed;
    };
    using namespace platform::headless;
    for (const Case c : {Case{kKeyLeft, 144}, {kKeyPageDown, 134}, {kKeyEnd, 150}, {kKeyHome, 25}, {kKeyRight, 26}}) {
        SCOPED_TRACE(c.key);
        h.Key(ids::kLiveSpeedSlider, c.key);
        h.Advance(50);  // past the hold-back of a move soon after another
        agree(c.speed);
    }
    ui.Drag(h.Main(), ids::kLiveSpeedSlider, 90, 5);
    h.Advance(50);
    agree(90);
}

// A drag while the disc plays: the field follows every step, the player is
// told at most every few tens of milliseconds and hears the last step once
// the drag ends; then the cycle plays at that speed.
TEST(LiveSpeed, ADragOfTheSliderIsHeardWithoutFloodingThePlayer) {
    Harness h;
    SetCycle(h, 1, "0:01", "0:05");
    h.Click(ids::kCdPlay);
    h.Advance(1000);
    auto& ui = h.Ui();
    // Ten steps within 10 ms: the first is told at once, the rest held back.
    ui.Drag(h.Main(), ids::kLiveSpeedSlider, 90, 1);
    EXPECT_EQ(h.Text(ids::kLiveSpeedField), "90");
    EXPECT_EQ(h.Cd().LiveSpeed(), 99);
    h.Advance(50);
    EXPECT_EQ(h.Cd().LiveSpeed(), 90);
    // On down to half speed in a tenth of a second.
    ui.Drag(h.Main(), ids::kLiveSpeedSlider, 50, 2);
    h.Advance(50);
    EXPECT_EQ(h.Cd().LiveSpeed(), 50);
    EXPECT_EQ(h.Cd().HeardLiveSpeed(), 50);
    h.Advance(1000);
    h.Disc().CaptureOutput(9 * 44100);
    h.Advance(9000);
    const std::vector<double> lengths = RunLengths(NoteTrack(h.Disc().CapturedOutput(), 1.0));
    ASSERT_GE(lengths.size(), 2u);
    for (double length : lengths) EXPECT_NEAR(length, 2.0, 0.02);
}

// A looped cycle from its start climbs from the chosen speed by the step
// after each count of passes, to 100 %; the chosen speed stays chosen.
TEST(LiveSpeed, TheClimbRisesAfterEachCountOfPassesToFullSpeed) {
    Harness h(Harness::WithSettings("[CD Settings]\nLive Speed=80\nLive Climb Step=10\n[Wave Settings]\n"
                                    "Climb To Full Speed=1\nPasses Per Step=2\n"));
    SetCycle(h, 1, "0:02", "0:04");
    h.Click(ids::kCdPlay);
    // Passes of 2.5 s at 80 %, then of 2.22 s at 90 %; the poll sees each
    // within a second.
    h.Advance(4500);
    EXPECT_EQ(h.Cd().HeardLiveSpeed(), 80);
    EXPECT_EQ(h.Text(ids::kStatusBar), "Speed 80%, pass 2");
    h.Advance(2000);
    EXPECT_EQ(h.Cd().HeardLiveSpeed(), 90);
    EXPECT_EQ(h.Text(ids::kStatusBar), "Speed 90%, pass 3");
    h.Advance(5000);
    EXPECT_EQ(h.Cd().HeardLiveSpeed(), 100);
    EXPECT_EQ(h.Cd().LiveSpeed(), 80);
    // At full speed each note of the scale lasts its second again.
    h.Disc().CaptureOutput(5 * 44100);
    h.Advance(5000);
    const std::vector<double> lengths = RunLengths(NoteTrack(h.Disc().CapturedOutput(), 1.0));
    ASSERT_GE(lengths.size(), 2u);
    for (double length : lengths) EXPECT_NEAR(length, 1.0, 0.02);
    // Played again from the cycle start, it climbs from 80 % again.
    h.Click(ids::kCdStop);
    h.Click(ids::kCdPlay);
    EXPECT_EQ(h.Cd().HeardLiveSpeed(), 80);
}

TEST(LiveSpeed, TheClimbStepKey) {
    struct Case { const char* stored; int step; };
    for (const Case c : {Case{"1", 1}, Case{"20", 20}, Case{"12", 12}, Case{"0", 5}, Case{"21", 5}, Case{"x", 5},
                         Case{"", 5}, Case{"-3", 5}}) {
        SCOPED_TRACE(c.stored);
        Harness h(Harness::WithSettings(std::string("[CD Settings]\nLive Climb Step=") + c.stored + "\n"));
        EXPECT_EQ(h.Cd().LiveClimbStep(), c.step);
        h.Close();
        EXPECT_NE(h.ReadSettingsFile().find("Live Climb Step=" + std::to_string(c.step) + "\n"), std::string::npos);
    }
}

}  // namespace
