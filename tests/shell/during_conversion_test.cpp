// SPDX-License-Identifier: GPL-3.0-or-later
// What the user may do while the recording is being converted: every command
// and key is refused with a sign (greyed, or a status text), queued, runs
// because it touches neither of the two files the conversion uses, or (Play)
// waits for enough of the converted file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "tests/shell/shell_test_support.h"

namespace {

using conversion::StretchStep;
using platform::WindowHandle;

bool Press(Harness& h, const char* keys) { return h.Ui().PressMenuKey(h.Main(), keys); }

// Menu items are numbered below the main window's controls.
bool IsMenuItem(int id) { return id < ids::kPositionDisplay; }

void ChooseClimb(Harness& h, int passes) {
    h.OnDialog("WaveSettings", [&h, passes](WindowHandle d) {
        if (!h.Ui().Checked(d, ids::kClimbCheckBox)) h.Ui().Click(d, ids::kClimbCheckBox);
        h.Ui().Select(d, ids::kPassesPerStepList, passes - 1);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
}

// A step key pressed while the recording is converted after Rec: the file
// made then is labelled with the step it was made with, and the chosen step
// is made once that conversion has ended; the status bar and the climb
// follow the file, never the key alone.
TEST(DuringConversion, AStepKeyIsQueuedAndEveryFileKeepsTheStepItWasMadeWith) {
    Harness h;
    ChooseClimb(h, 2);
    RecordCycle(h, 2, "0:01", "0:03");
    std::vector<std::string> seen;
    // What the first file is when the queued conversion begins.
    std::optional<StretchStep> firstStep;
    double firstRatio = 0;
    std::function<void()> watchForTheNextJob;
    uint32_t firstJob = 0;
    watchForTheNextJob = [&] {
        if (h.Session().Conversions().Job() == firstJob) {
            h.DuringConversion(watchForTheNextJob);
            return;
        }
        firstStep = h.Wave().ConvertedStep();
        firstRatio = static_cast<double>(h.Wave().File(1).length) / h.Wave().File(0).length;
        seen.push_back(h.Text(ids::kStatusBar));
    };
    h.DuringConversion([&] {
        ASSERT_EQ(h.Wave().Settings().step, StretchStep::Longer50);
        firstJob = h.Session().Conversions().Job();
        ASSERT_TRUE(Press(h, "F8"));  // A Step Slower: "100%"
        seen.push_back(h.Text(ids::kStatusBar));
        EXPECT_FALSE(h.Wave().ConvertedStep().has_value());  // nothing made yet
        h.DuringConversion(watchForTheNextJob);
    });
    h.Advance(4000);
    EXPECT_EQ(firstStep, StretchStep::Longer50);
    EXPECT_NEAR(firstRatio, 1.5, 0.02);
    ASSERT_EQ(seen, (std::vector<std::string>{"Time Stretch 100%", "Time Stretch 100%"}));
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Wave().Settings().step, StretchStep::Longer100);
    EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer100);
    // Made at "100%" (twice as long, give or take the engine's rounding),
    // not the "50%" file of the first run under the new name.
    const double ratio = static_cast<double>(h.Wave().File(1).length) / h.Wave().File(0).length;
    EXPECT_NEAR(ratio, 2.0, 0.02);

    h.Click(ids::kSectionCycleBox);
    h.Click(ids::kWavePlay);
    ASSERT_EQ(h.Wave().State(), wave::WaveState::Playing);
    EXPECT_EQ(h.Text(ids::kStatusBar), "100%: pass 1 of 2");
    EXPECT_EQ(h.Wave().ClimbPosition().step, StretchStep::Longer100);
}

// The way each command reaches the program during the conversion.
enum class Way { Click, Command, Key };

struct Row {
    const char* name;
    Way way;
    int id;               // the control, menu item or (Key) unused
    const char* keys;     // Key: the accelerator
    bool greyed;          // its control or menu item is greyed during the conversion
    const char* status;   // what the status bar says after it; nullptr: not checked
    std::function<void(Harness&)> check;  // once the conversion has ended
};

void ExpectNoAudioStarted(Harness& h) {
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
    EXPECT_EQ(h.Devices().OpenInputs(), 0);
    EXPECT_EQ(h.Devices().OpenOutputs(), 0);
    EXPECT_TRUE(h.Cd().NotPlaying());
}

// Play waits for enough of the converted file and then plays it as it grows.
void ExpectPlaying(Harness& h) {
    EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing);
    EXPECT_EQ(h.Devices().OpenOutputs(), 1);
    EXPECT_TRUE(h.Cd().NotPlaying());
}

TEST(DuringConversion, EveryCommandIsRefusedWithASignQueuedOrHarmless) {
    const char* busy = session::kBusyConverting;
    const Row rows[] = {
        {"Rec", Way::Command, ids::kWaveRec, nullptr, true, busy, ExpectNoAudioStarted},
        {"Drop", Way::Command, ids::kWaveDrop, nullptr, true, busy, ExpectNoAudioStarted},
        {"wave Play", Way::Command, ids::kWavePlay, nullptr, false, session::kPlaysWhenAhead, ExpectPlaying},
        {"F5 Rec", Way::Key, 0, "F5", false, busy, ExpectNoAudioStarted},
        {"F6 wave Play", Way::Key, 0, "F6", false, session::kPlaysWhenAhead, ExpectPlaying},
        {"Save Unconverted", Way::Command, ids::kMenuSaveUnconverted, nullptr, true, busy,
         [](Harness& h) { EXPECT_TRUE(h.Messages().empty()); }},
        {"Save Converted", Way::Command, ids::kMenuSaveConverted, nullptr, true, busy,
         [](Harness& h) { EXPECT_TRUE(h.Messages().empty()); }},
        {"Octave Down", Way::Click, ids::kMenuOctaveDown, nullptr, true, nullptr,
         [](Harness& h) { EXPECT_EQ(h.Wave().PlayedFileIndex(), 1); }},
        {"F8 a step slower", Way::Key, 0, "F8", false, "Time Stretch 100%",
         [](Harness& h) { EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer100); }},
        {"F9 a step faster", Way::Key, 0, "F9", false, "Time Stretch 40%",
         [](Harness& h) { EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer40); }},
        {"wave Stop", Way::Click, ids::kWaveStop, nullptr, true, nullptr,
         [](Harness& h) { EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer50); }},
        {"CD Play", Way::Click, ids::kCdPlay, nullptr, false, nullptr,
         [](Harness& h) {
             EXPECT_FALSE(h.Cd().NotPlaying());
             EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer50);
         }},
        {"Wave Settings", Way::Click, ids::kMenuWaveSettings, nullptr, false, nullptr,
         [](Harness& h) { EXPECT_EQ(h.Wave().ConvertedStep(), StretchStep::Longer50); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        bool dialogRan = false;
        h.OnDialog("WaveSettings", [&](WindowHandle d) {
            dialogRan = true;
            h.Ui().Click(d, ids::kDialogCancel);
        });
        h.Click(ids::kWaveRec);
        h.Advance(1000);
        bool acted = false;
        h.DuringConversion([&] {
            acted = true;
            ASSERT_TRUE(h.Session().Converting());
            const bool enabled = row.way == Way::Key   ? true
                                 : IsMenuItem(row.id) ? h.MenuEnabled(row.id)
                                                      : h.IsEnabled(row.id);
            EXPECT_EQ(!enabled, row.greyed);
            switch (row.way) {
                case Way::Click:
                    if (IsMenuItem(row.id)) {
                        h.ChooseMenu(row.id);
                    } else {
                        h.Click(row.id);
                    }
                    break;
                case Way::Command: h.Command(row.id); break;
                case Way::Key: Press(h, row.keys); break;
            }
            if (row.status) {
                EXPECT_EQ(h.Text(ids::kStatusBar), row.status);
            }
            EXPECT_TRUE(h.Session().Converting());  // nothing ended it
        });
        h.Click(ids::kWaveStop);  // the recording ends; its conversion runs
        ASSERT_TRUE(acted);
        EXPECT_EQ(dialogRan, row.id == ids::kMenuWaveSettings);
        EXPECT_FALSE(h.Session().Converting());
        EXPECT_GT(h.Wave().File(1).length, 0u);
        if (row.check) row.check(h);
    }
}

// Closing the window cancels the conversion; the window closes once it has
// ended, with the settings saved and the temporary files removed.
TEST(DuringConversion, ExitClosesOnceTheConversionHasEnded) {
    Harness h;
    h.Click(ids::kWaveRec);
    h.Advance(1000);
    bool aliveAfterExit = false;
    h.DuringConversion([&] {
        h.ChooseMenu(ids::kMenuExit);
        aliveAfterExit = h.WindowAlive();
    });
    h.Click(ids::kWaveStop);
    EXPECT_TRUE(aliveAfterExit);
    EXPECT_FALSE(h.WindowAlive());
    EXPECT_EQ(h.Close(), 0);
    EXPECT_TRUE(h.TempFiles().empty());
}

}  // namespace
