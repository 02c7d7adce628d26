// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <utility>

#include "wave_fixture.h"
#include "wave/loop_join.h"
#include "wave/practice_ladder.h"

namespace wavetest {
namespace {

using conversion::StretchStep;
using wave::kFullSpeed;
using wave::LadderPosition;
using wave::LadderStep;

// The steps by their index, full speed as -1, so the tables read as the ladder.
int Index(LadderStep step) { return step ? conversion::StepIndex(*step) : -1; }
LadderStep At(int index) { return index < 0 ? kFullSpeed : conversion::StepFromIndex(index); }

std::vector<std::pair<int, int>> Steps(const std::vector<LadderPosition>& heard) {
    std::vector<std::pair<int, int>> out;
    for (const LadderPosition& p : heard) out.emplace_back(Index(p.step), p.pass);
    return out;
}

TEST(PracticeLadder, ClimbsFromTheChosenStepToFullSpeedAndStaysThere) {
    wave::PracticeLadder ladder;
    ladder.Start(StretchStep::Longer40, 2);
    std::vector<LadderPosition> seen{ladder.Position()};
    for (int i = 0; i < 8; ++i) {
        if (ladder.LastPassOfStep())
            ladder.ClimbTo(ladder.NextStep());
        else
            ladder.PassEnded();
        seen.push_back(ladder.Position());
    }
    EXPECT_EQ(Steps(seen), (std::vector<std::pair<int, int>>{
                               {2, 1}, {2, 2}, {1, 1}, {1, 2}, {0, 1}, {0, 2}, {-1, 1}, {-1, 2}, {-1, 3}}));
    EXPECT_EQ(ladder.NextStep(), kFullSpeed);
    EXPECT_FALSE(ladder.LastPassOfStep());
}

TEST(PracticeLadder, AStepWaitingForTheNextStaysAtItsLastPass) {
    wave::PracticeLadder ladder;
    ladder.Start(StretchStep::Longer30, 2);
    ladder.PassEnded();
    ladder.PassEnded();
    ladder.PassEnded();
    EXPECT_EQ(ladder.Position().pass, 2);
    EXPECT_TRUE(ladder.LastPassOfStep());
}

TEST(PracticeLadder, PassCountsAreClamped) {
    const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {20, 20}, {21, 20}};
    for (auto [given, kept] : cases) EXPECT_EQ(wave::ClampPasses(given), kept) << given;
}

class LadderPlaybackTest : public WaveEngineTest {
protected:
    std::vector<LadderPosition> heard;
    std::vector<size_t> heardAt;  // captured bytes when each pass was told

    void SetUp() override {
        WaveEngineTest::SetUp();
        onPass = [this](const LadderPosition& p) {
            heard.push_back(p);
            heardAt.push_back(devices.CapturedBytes().size());
        };
    }

    // A recording of `ms` converted at `step`, cycled over the middle of
    // the converted file, climbing with `passes` at each step.
    void RecordAndClimb(uint64_t ms, StretchStep step, int16_t passes) {
        SetFormat(0, 0);  // 8000 Hz 8-bit: chunks of 8000, a join of 40 bytes
        Choose([step](wave::WaveSettings& s) {
            s.engine = conversion::ConversionEngine::Classic;
            s.step = step;
        });
        FeedSignal();
        Record(ms);
        ASSERT_EQ(player->ConvertedStep(), step);
        const uint32_t length = player->File(1).length;
        raw->sectionStart = length / 4;
        raw->sectionEnd = length - length / 8;
        Choose([passes](wave::WaveSettings& s) {
            s.climb = true;
            s.passesPerStep = passes;
        });
        player->ToggleCycle();
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        ASSERT_TRUE(player->Climbing());
    }

    // Where a step plays the section: the converted file's bytes scaled to its length.
    std::pair<uint32_t, uint32_t> Section(LadderStep step) const {
        if (step == player->ConvertedStep()) return {player->SectionStart(), player->SectionEnd()};
        const uint64_t length = player->StepFile(step).length, from = player->File(1).length;
        return {static_cast<uint32_t>(player->SectionStart() * length / from),
                static_cast<uint32_t>(player->SectionEnd() * length / from)};
    }
};

// Two passes at "40%", two at "30%", two at "20%", then the recording itself;
// each pass is told when its first buffer is heard, and each is heard whole,
// every byte of its step's file but the join's fade, with nothing between.
TEST_F(LadderPlaybackTest, ClimbsStepByStepAndSwitchesAtTheJoinWithoutAGap) {
    RecordAndClimb(3000, StretchStep::Longer40, 2);
    for (int i = 0; i < 400 && heard.size() < 9; ++i) ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    ASSERT_EQ(Steps(heard), (std::vector<std::pair<int, int>>{
                                {2, 1}, {2, 2}, {1, 1}, {1, 2}, {0, 1}, {0, 2}, {-1, 1}, {-1, 2}, {-1, 3}}));

    // Each step's file holds the recording stretched by its own step.
    const uint32_t recorded = player->File(0).length;
    for (int step : {0, 1, 2}) {
        const double stretch = 1.2 + 0.1 * step;
        EXPECT_NEAR(player->StepFile(At(step)).length, recorded * stretch, recorded * 0.02) << step;
    }

    const std::vector<uint8_t>& stream = devices.CapturedBytes();
    size_t at = 0;
    for (size_t k = 0; k + 1 < heard.size(); ++k) {
        const LadderStep step = heard[k].step;
        const auto [start, end] = Section(step);
        const std::vector<uint8_t> file = ReadWhole(player->StepFile(step).path);
        SCOPED_TRACE("pass " + std::to_string(k) + ", step " + std::to_string(Index(step)));
        ASSERT_EQ(heardAt[k], at) << "a pass must begin where the one before ended";
        const uint32_t join = wave::JoinBytes(*player->Format(), start, end);
        ASSERT_EQ(join, 40u);
        ASSERT_LE(at + (end - start), stream.size());
        EXPECT_TRUE(std::equal(file.begin() + start, file.begin() + end - join,
                               stream.begin() + static_cast<std::ptrdiff_t>(at)));
        // The fade leads into what comes before the next pass's start in the
        // next pass's own file: each sample lies between the two it mixes.
        const LadderStep next = heard[k + 1].step;
        const std::vector<uint8_t> nextFile = next == step ? file : ReadWhole(player->StepFile(next).path);
        const uint32_t nextStart = Section(next).first;
        for (uint32_t i = 0; i < join; ++i) {
            const int mine = file[end - join + i], lead = nextFile[nextStart - join + i];
            const int out = stream[at + end - join - start + i];
            EXPECT_GE(out, std::min(mine, lead) - 1) << i;
            EXPECT_LE(out, std::max(mine, lead) + 1) << i;
        }
        at += end - start;
    }
    EXPECT_EQ(heardAt.back(), at);
}

// A 16-bit section whose end, typed to the tenth, falls inside a sample: every
// buffer of the climb holds whole samples, at the recorded step as at the others.
TEST_F(LadderPlaybackTest, AnEndInsideASampleEndsEachPassOnAWholeOne) {
    SetFormat(0, 1);  // 8000 Hz 16-bit
    Choose([](wave::WaveSettings& s) {
        s.engine = conversion::ConversionEngine::Classic;
        s.step = StretchStep::Longer30;
    });
    FeedSignal();
    Record(2000);
    const uint32_t length = player->File(1).length;
    raw->sectionStart = (length / 4) & ~1u;
    raw->sectionEnd = ((length - length / 8) & ~1u) + 1;
    Choose([](wave::WaveSettings& s) {
        s.climb = true;
        s.passesPerStep = 1;
    });
    player->ToggleCycle();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    for (int i = 0; i < 300 && heard.size() < 4; ++i) ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard.front().step, StretchStep::Longer30);
    EXPECT_EQ(heard.back().step, kFullSpeed);
    for (const auto& buffer : devices.PlayedBuffers()) EXPECT_EQ(buffer.bytes % 2, 0u);
}

// Each step is converted once: a second climb over the same recording makes
// none again, and a new recording makes them anew.
TEST_F(LadderPlaybackTest, StepsAreConvertedOnceAndForgottenWithANewRecording) {
    RecordAndClimb(2000, StretchStep::Longer30, 2);
    for (int i = 0; i < 300 && heard.size() < 5; ++i) ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    const std::vector<std::pair<int, int>> climb{{1, 1}, {1, 2}, {0, 1}, {0, 2}, {-1, 1}};
    ASSERT_EQ(Steps(heard), climb);
    const uint32_t freeAfterFirst = player->FreeDiskBytes();

    heard.clear();
    heardAt.clear();
    devices.ClearCapture();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    for (int i = 0; i < 300 && heard.size() < 5; ++i) ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    EXPECT_EQ(Steps(heard), climb);
    EXPECT_EQ(player->FreeDiskBytes(), freeAfterFirst) << "nothing was converted again";

    // A new recording (here of another length) is climbed with its own steps.
    player->ToggleCycle();
    Record(1500);
    player->ToggleCycle();
    raw->sectionStart = 0;
    raw->sectionEnd = player->File(1).length;
    heard.clear();
    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    for (int i = 0; i < 300 && heard.size() < 2; ++i) ui.Advance(100);
    player->StopPlaying();
    ui.Advance(5);
    EXPECT_NEAR(player->StepFile(StretchStep::Longer20).length, player->File(0).length * 1.2,
                player->File(0).length * 0.02);
}

// Off, or with Octave Down, a cycled playback loops one file as it always did.
TEST_F(LadderPlaybackTest, NoClimbWhenOffOrOctaveDown) {
    RecordAndClimb(1000, StretchStep::Longer30, 1);
    player->StopPlaying();
    ui.Advance(5);
    for (auto [climb, playback] : {std::pair{false, wave::PlaybackMode::RealPitch},
                                   std::pair{true, wave::PlaybackMode::OctaveDown}}) {
        Choose([climb, playback](wave::WaveSettings& s) {
            s.climb = climb;
            s.playback = playback;
        });
        heard.clear();
        ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
        EXPECT_FALSE(player->Climbing());
        ui.Advance(4000);
        EXPECT_TRUE(heard.empty());
        player->StopPlaying();
        ui.Advance(5);
    }
}

// Stopping while the next step is being made cancels its conversion, as the
// session does; the next climb makes the step whole.
TEST_F(LadderPlaybackTest, StopDuringAStepsConversionLeavesNoHalfStep) {
    RecordAndClimb(3000, StretchStep::Longer40, 1);
    bool stopped = false;
    progress.onUpdate = [&] {
        if (!std::exchange(stopped, true)) player->StopPlaying();
    };
    const uint32_t freeBefore = player->FreeDiskBytes();
    ui.Advance(10);  // the step asked for at the start is made
    progress.onUpdate = nullptr;
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(progress.cancelled);
    EXPECT_EQ(player->State(), wave::WaveState::Idle);
    EXPECT_EQ(player->DeviceOpen(), 0);
    EXPECT_LT(player->FreeDiskBytes(), freeBefore) << "the conversion had begun";

    ASSERT_EQ(player->StartPlaying(), wave::kWaveDone);
    for (int i = 0; i < 300 && heard.size() < 3; ++i) ui.Advance(100);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[1].step, StretchStep::Longer40);
    EXPECT_EQ(heard[2].step, StretchStep::Longer30);
    EXPECT_NEAR(player->StepFile(StretchStep::Longer30).length, player->File(0).length * 1.3,
                player->File(0).length * 0.02);
}

// A step not ready at its join (a pass short enough that its end is queued
// before the next step could be made) plays again, and the climb goes on; a
// step that cannot be made is passed by. Neither leaves a gap.
TEST_F(LadderPlaybackTest, ANotReadyStepPlaysAgainAndAFailedOneIsPassedBy) {
    struct Case { const char* name; bool failSteps; int16_t passes; std::vector<std::pair<int, int>> heard; };
    const Case cases[] = {
        {"not ready", false, 1, {{1, 1}, {1, 1}, {0, 1}, {-1, 1}}},
        {"no room", true, 2, {{1, 1}, {1, 2}, {-1, 1}, {-1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        heardAt.clear();
        passedBy.clear();
        devices.ClearCapture();
        RecordAndClimb(2000, StretchStep::Longer30, c.passes);
        // A disk about full: a step's conversion stops short of it.
        if (c.failSteps) raw->freeDiskBytes = 1000000 + 1000;
        for (int i = 0; i < 300 && heard.size() < c.heard.size(); ++i) ui.Advance(100);
        player->StopPlaying();
        ui.Advance(5);
        EXPECT_EQ(Steps(heard), c.heard);
        // Each step passed by is told, with why.
        EXPECT_EQ(passedBy, c.failSteps ? std::vector<std::string>{"20% skipped: disk full"}
                                        : std::vector<std::string>{});
        size_t at = 0;
        for (size_t k = 0; k + 1 < heard.size(); ++k) {
            const auto [start, end] = Section(heard[k].step);
            at += end - start;
            EXPECT_EQ(heardAt[k + 1], at) << "pass " << k;
        }
        player->ToggleCycle();  // the next case records anew
    }
}

}  // namespace
}  // namespace wavetest
