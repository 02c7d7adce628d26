// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "testing/faults.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::WindowHandle;

// The status bar, in order, while a climbing playback runs: the step and
// pass heard, up to full speed, which then counts its passes.
TEST(Climb, TheStatusBarShowsEachStepAndPassAsItIsHeard) {
    Harness h;
    ChooseClimb(h, true, 2, 1);  // "30%", two passes each
    RecordCycle(h, 2, "0:01", "0:03");
    h.Advance(4000);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    ASSERT_EQ(h.Wave().ConvertedStep(), conversion::StretchStep::Longer30);

    h.Click(ids::kSectionCycleBox);
    h.Click(ids::kWavePlay);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    std::vector<std::string> shown{h.Text(ids::kStatusBar)};
    for (int i = 0; i < 600 && shown.back() != "Full speed: pass 2"; ++i) {
        h.Advance(50);
        if (h.Text(ids::kStatusBar) != shown.back()) shown.push_back(h.Text(ids::kStatusBar));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"30%: pass 1 of 2", "30%: pass 2 of 2", "20%: pass 1 of 2",
                                                "20%: pass 2 of 2", "Full speed: pass 1", "Full speed: pass 2"}));
    // A close while playing ends the climb with the ordinary shutdown.
    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
}

// The climb's status is the playback's: once it ends, the bar says what it
// said before, and a later recording and conversion do not show the old pass.
TEST(Climb, ItsStatusEndsWithItsPlayback) {
    Harness h;
    ChooseClimb(h, true, 1, 1);
    RecordCycle(h, 2, "0:01", "0:03");
    h.Advance(4000);
    const std::string before = h.Text(ids::kStatusBar);
    h.Click(ids::kSectionCycleBox);
    h.Click(ids::kWavePlay);
    for (int i = 0; i < 600 && h.Text(ids::kStatusBar) != "Full speed: pass 1"; ++i) h.Advance(50);
    ASSERT_EQ(h.Text(ids::kStatusBar), "Full speed: pass 1");
    h.Click(ids::kWaveStop);
    EXPECT_EQ(h.Text(ids::kStatusBar), before);
    h.Click(ids::kWaveRec);
    h.Advance(1000);
    h.Click(ids::kWaveStop);
    h.Advance(3000);
    EXPECT_EQ(h.Text(ids::kStatusBar).find("pass"), std::string::npos) << h.Text(ids::kStatusBar);
}

// A disk with room for the conversion (2 s at 30%: 57330 bytes) but not for the next
// step: the status bar says the step is passed by, and why, with each pass.
TEST(Climb, AStepThatCannotBeMadeIsSaidInTheStatusBar) {
    Harness h;
    ChooseClimb(h, true, 1, 1);  // "30%", then 20%, then full speed
    platform::files::SetFreeBytesOverride(1000000 + 80000);
    RecordCycle(h, 2, "0:01", "0:03");
    h.Advance(4000);
    ASSERT_EQ(h.Wave().ConvertedStep(), conversion::StretchStep::Longer30);
    h.Click(ids::kSectionCycleBox);
    h.Click(ids::kWavePlay);
    std::vector<std::string> shown{h.Text(ids::kStatusBar)};
    for (int i = 0; i < 600 && shown.back().rfind("Full speed: pass 2", 0) != 0; ++i) {
        h.Advance(50);
        if (h.Text(ids::kStatusBar) != shown.back()) shown.push_back(h.Text(ids::kStatusBar));
    }
    platform::files::ClearFreeBytesOverride();
    const std::string passed = "20% skipped: disk full";
    EXPECT_EQ(shown, (std::vector<std::string>{"30%: pass 1 of 1; " + passed, "Full speed: pass 1; " + passed,
                                                "Full speed: pass 2; " + passed}));
    h.Click(ids::kWaveStop);
    EXPECT_EQ(h.Text(ids::kStatusBar).find("skipped"), std::string::npos) << "ended with the climb";
}

TEST(Climb, WaveSettingsShowTheClimbAndOkOrCancelDecide) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Harness h;
        bool shownOn = true;
        std::vector<std::string> counts;
        int shownCount = -1;
        h.OnDialog("WaveSettings", [&](WindowHandle d) {
            shownOn = h.Ui().Checked(d, ids::kClimbCheckBox);
            counts = h.Ui().ListItems(d, ids::kPassesPerStepList);
            shownCount = h.Ui().ListSelectedIndex(d, ids::kPassesPerStepList);
            h.Ui().Click(d, ids::kClimbCheckBox);
            h.Ui().Select(d, ids::kPassesPerStepList, 19);
            h.Ui().Click(d, ok ? ids::kDialogOk : ids::kDialogCancel);
        });
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
        EXPECT_FALSE(shownOn);
        ASSERT_EQ(counts.size(), 20u);
        EXPECT_EQ(counts.front(), "1");
        EXPECT_EQ(counts.back(), "20");
        EXPECT_EQ(shownCount, 2);  // "3"
        EXPECT_EQ(h.Wave().Settings().climb, ok ? 1 : 0);
        EXPECT_EQ(h.Wave().Settings().passesPerStep, ok ? 20 : 3);
    }
}

// The two keys of [Wave Settings]: read, bad values to off and 3, counts
// clamped to 1..20, and written back as read; the other keys stay as they were.
TEST(Climb, TheSettingsKeys) {
    struct Case { const char* climb; const char* passes; int on; int count; };
    const Case cases[] = {
        {"1", "5", 1, 5},        {"0", "20", 0, 20},      {nullptr, nullptr, 0, 3}, {"x", "x", 0, 3},
        {"2", "25", 0, 20},      {"", "", 0, 3},          {"1", "0", 1, 1},         {"1", "-4", 1, 1},
        {"1", "7 passes", 1, 3}, {"1", "99999999999", 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.climb ? c.climb : "(none)") + " / " + (c.passes ? c.passes : "(none)"));
        std::string file = "[Other]\nKey=Value\n[Wave Settings]\nFFT Size=2\n";
        if (c.climb) file += std::string("Climb To Full Speed=") + c.climb + "\n";
        if (c.passes) file += std::string("Passes Per Step=") + c.passes + "\n";
        Harness h(Harness::WithSettings(file));
        ASSERT_TRUE(h.Started());
        EXPECT_EQ(h.Wave().Settings().climb, c.on);
        EXPECT_EQ(h.Wave().Settings().passesPerStep, c.count);
        h.Close();
        const std::string written = h.ReadSettingsFile();
        EXPECT_NE(written.find("Climb To Full Speed=" + std::to_string(c.on) + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find("Passes Per Step=" + std::to_string(c.count) + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find("[Other]\nKey=Value\n"), std::string::npos) << written;
        EXPECT_NE(written.find("FFT Size=2\n"), std::string::npos) << written;
    }
}

}  // namespace
