// SPDX-License-Identifier: GPL-3.0-or-later
// F8 and F9 while the wave loops: the new step is made in the background, the
// step being heard goes on until it is ready, and the next pass after that
// is the new step, joined through the crossfade; the status bar says what is
// coming. A second key before it is ready retargets; Stop gives it up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using conversion::StretchStep;

constexpr uint32_t kRate = 22050;       // the first-run format, 8-bit
constexpr size_t kJoin = kRate / 200;  // the 5 ms crossfade

bool Press(Harness& h, const char* keys) { return h.Ui().PressMenuKey(h.Main(), keys); }

// The output from `at` is `file` but for its last 5 ms, which fade into what comes next.
bool PassAt(const std::vector<uint8_t>& out, size_t at, const std::vector<uint8_t>& file) {
    const size_t n = file.size() - kJoin;
    return at + n <= out.size() && std::equal(file.begin(), file.begin() + static_cast<long>(n), out.begin() + static_cast<long>(at));
}

// A 2 s passage of a steady tone at "50%" (3 s a pass), looping from its start.
struct Loop {
    Harness h;
    std::vector<uint8_t> before;  // the "50%" file

    explicit Loop(bool climb = false) {
        RecordCycle(h, 2, "0:10", "0:12");
        for (int i = 0; i < 100 && h.Wave().State() == wave::WaveState::Recording; ++i) h.Advance(100);
        if (climb) {
            h.OnDialog("WaveSettings", [this](platform::WindowHandle d) {
                h.Ui().Click(d, ids::kClimbCheckBox);
                h.Ui().Select(d, ids::kPassesPerStepList, 1);  // two passes a step
                h.Ui().Click(d, ids::kDialogOk);
            });
            EXPECT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
        }
        h.Click(ids::kSectionCycleBox);
        before = ReadBytes(h.Wave().File(1).path);
        h.Devices().ClearCapture();
        h.Click(ids::kWavePlay);
        h.Advance(500);
    }
    // Old passes from the start of the output, then `next` at once.
    size_t OldPassesThen(const std::vector<uint8_t>& next) {
        const std::vector<uint8_t>& out = h.Devices().CapturedBytes();
        size_t passes = 0;
        while (PassAt(out, passes * before.size(), before) && !PassAt(out, passes * before.size(), next)) ++passes;
        EXPECT_TRUE(PassAt(out, passes * before.size(), next)) << "after " << passes << " passes";
        return passes;
    }
};

TEST(StepAtJoin, TheStepBeingHeardPlaysUntilTheNewOneIsReadyThenTheNextPassIsTheNewOne) {
    Loop loop;
    Harness& h = loop.h;
    std::string whileMade;
    h.DuringConversion([&] {
        whileMade = h.Text(ids::kStatusBar);
        h.Advance(7000);  // a slow step: more than two passes go by meanwhile
    });
    ASSERT_TRUE(Press(h, "F9"));
    EXPECT_EQ(whileMade, "Next pass: 40% (being made)");
    EXPECT_EQ(h.Text(ids::kStatusBar), "Next pass: 40%");
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer50);  // not before the join
    h.Advance(4000);  // the join is taken a buffer ahead of hearing it
    EXPECT_EQ(h.Text(ids::kStatusBar), "Time Stretch 40%");
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer40);
    // The section moved with the music: the whole of the shorter file.
    EXPECT_EQ(h.Wave().SectionEnd(), h.Wave().File(1).length);
    EXPECT_EQ(h.Text(ids::kSectionEndField), "00:02.8");
    EXPECT_EQ(h.Wave().Settings().step, StretchStep::Longer40);
    h.Advance(4000);  // and the new pass heard
    h.Click(ids::kWaveStop);

    const std::vector<uint8_t> after = ReadBytes(h.Wave().File(1).path);
    ASSERT_LT(after.size(), loop.before.size());
    // The passes heard while it was made (7.5 s: three of them begun) are the
    // old step; the new one comes at the first join it could.
    const size_t passes = loop.OldPassesThen(after);
    EXPECT_GE(passes, 3u);
    EXPECT_LE(passes, 4u);
    EXPECT_LE(LongestSilence(h.Devices().CapturedBytes()), kJoin);
}

// In a climb the key moves the climb: it goes on from the chosen step, its
// passes counted anew.
TEST(StepAtJoin, AClimbGoesOnFromTheChosenStep) {
    Loop loop(true);
    Harness& h = loop.h;
    ASSERT_TRUE(h.Wave().Climbing());
    ASSERT_TRUE(Press(h, "F8"));  // "100%", during the first pass of "50%"
    h.Advance(4500);
    EXPECT_EQ(h.Wave().ClimbPosition().step, StretchStep::Longer100);
    EXPECT_EQ(h.Wave().ClimbPosition().pass, 1);
    EXPECT_EQ(h.Text(ids::kStatusBar), "100%: pass 1 of 2");
    h.Advance(4000);
    h.Click(ids::kWaveStop);
    const std::vector<uint8_t> after = ReadBytes(h.Wave().File(1).path);
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer100);
    EXPECT_NEAR(static_cast<double>(after.size()) / loop.before.size(), 2.0 / 1.5, 0.02);
    EXPECT_EQ(loop.OldPassesThen(after), 1u);
}

TEST(StepAtJoin, ASecondKeyBeforeTheStepIsReadyRetargets) {
    Loop loop;
    Harness& h = loop.h;
    int jobs = 0;
    std::function<void()> count = [&] {
        if (++jobs == 1) {
            ASSERT_TRUE(Press(h, "F9"));  // 30%, before 40% is made
            EXPECT_EQ(h.Text(ids::kStatusBar), "Next pass: 30% (being made)");
        }
        h.DuringConversion(count);
    };
    h.DuringConversion(count);
    ASSERT_TRUE(Press(h, "F9"));
    h.DuringConversion({});
    h.Advance(7000);
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer30);
    h.Click(ids::kWaveStop);
    // From "50%" straight to "30%": no pass of "40%" in between.
    const std::vector<uint8_t> after = ReadBytes(h.Wave().File(1).path);
    EXPECT_LE(loop.OldPassesThen(after), 2u);
}

TEST(StepAtJoin, StopWhileTheStepIsMadeGivesItUp) {
    Loop loop;
    Harness& h = loop.h;
    h.DuringConversion([&] { h.Click(ids::kWaveStop); });
    ASSERT_TRUE(Press(h, "F8"));
    EXPECT_FALSE(h.Session().Converting());
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer50);
    EXPECT_EQ(h.Wave().Settings().step, StretchStep::Longer50);
    EXPECT_EQ(ReadBytes(h.Wave().File(1).path), loop.before);
    // Play again: the "50%" loop as before.
    h.Devices().ClearCapture();
    h.Click(ids::kWavePlay);
    h.Advance(3500);
    h.Click(ids::kWaveStop);
    EXPECT_TRUE(PassAt(h.Devices().CapturedBytes(), 0, loop.before));
}

}  // namespace
