// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "resources/templates.h"
#include "shell/help.h"
#include "tests/shell/shell_test_support.h"

namespace {

using platform::WindowHandle;

// Drives the two settings dialogs through a scripted window system and checks what they show, what
// OK stores and what Cancel or the close box leaves alone. A test registers a handler with
// OnDialog, then ChooseMenu opens the dialog and runs the handler before it returns. Locals
// captured by the handler therefore carry what was on screen out to the checks, and start with
// values that fail them if the handler never ran. The remaining tests check the dialog's template
// as plain data and the path of the help file.
TEST(CdSettings, ShowsTheStoredChoiceAndOkStoresTheNewOne) {
    Harness h;
    bool pauseShown = false, stopShown = true;
    h.OnDialog("CDSettings", [&](WindowHandle d) {
        pauseShown = h.Ui().Checked(d, ids::kFocusToPauseRadio);
        stopShown = h.Ui().Checked(d, ids::kFocusToStopRadio);
        EXPECT_EQ(h.Ui().Focused(d), ids::kDialogOk);
        h.Ui().Click(d, ids::kFocusToStopRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuCdSettings));
    EXPECT_TRUE(pauseShown);
    EXPECT_FALSE(stopShown);
    // The stored value is 1 for Stop and 0 for Pause, the first-run choice.
    EXPECT_EQ(h.Cd().FocusOnStop(), 1);
    EXPECT_EQ(h.Focused(), ids::kCdPlay);
    // The choice must also take effect: starting the CD moves the focus to the Stop button.
    h.Click(ids::kCdPlay);
    EXPECT_EQ(h.Focused(), ids::kCdStop);
}

TEST(CdSettings, AValueOutsideTheGroupShowsNeitherAndOkStoresStop) {
    // 5 is neither 0 nor 1, so no radio button matches it. OK with nothing checked must replace it
    // with 1 instead of writing 5 back.
    Harness h(Harness::WithSettings("[CD Settings]\nFocus On Stop=5\n"));
    bool anyShown = true;
    h.OnDialog("CDSettings", [&](WindowHandle d) {
        anyShown = h.Ui().Checked(d, ids::kFocusToPauseRadio) || h.Ui().Checked(d, ids::kFocusToStopRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuCdSettings));
    EXPECT_FALSE(anyShown);
    EXPECT_EQ(h.Cd().FocusOnStop(), 1);
}

TEST(CdSettings, CancelAndTheCloseBoxChangeNothing) {
    // A fresh harness for each way out keeps the first round's state from hiding a failure in the
    // second.
    for (bool viaCloseBox : {false, true}) {
        Harness h;
        h.OnDialog("CDSettings", [&](WindowHandle d) {
            // Moves the dialog away from the stored 0 first, so a way out that stored the
            // selection would show up as 1.
            h.Ui().Click(d, ids::kFocusToStopRadio);
            if (viaCloseBox)
                h.Ui().Close(d);
            else
                h.Ui().Click(d, ids::kDialogCancel);
        });
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuCdSettings));
        EXPECT_EQ(h.Cd().FocusOnStop(), 0);
        // Leaving must also destroy the dialog, not just hide its effect on the settings.
        EXPECT_EQ(h.Ui().FindWindow("CDSettings"), nullptr);
    }
}

struct Lists {
    std::vector<std::string> items[4];
    // -1 means a list without a selection, so -2 marks an entry that was never read.
    int selected[4] = {-2, -2, -2, -2};
};

Lists ReadLists(Harness& h, WindowHandle d) {
    Lists l;
    for (int i = 0; i < 4; ++i) {
        // Relies on the four list ids being consecutive, in the order frequency, bits, time
        // stretch, FFT size. Renumbering them would make this read other controls.
        l.items[i] = h.Ui().ListItems(d, ids::kSampleFrequencyList + i);
        l.selected[i] = h.Ui().ListSelectedIndex(d, ids::kSampleFrequencyList + i);
    }
    return l;
}

TEST(WaveSettings, ShowsTheListsAndTheFirstRunValues) {
    Harness h;
    Lists shown;
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        shown = ReadLists(h, d);
        EXPECT_EQ(h.Ui().Focused(d), ids::kDialogOk);
        h.Ui().Click(d, ids::kDialogCancel);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_EQ(shown.items[0], (std::vector<std::string>{"8000", "11025", "22050", "44100"}));
    EXPECT_EQ(shown.items[1], (std::vector<std::string>{"8", "16"}));
    EXPECT_EQ(shown.items[2], (std::vector<std::string>{"20%", "30%", "40%", "50%", "100%", "150%", "200%"}));
    EXPECT_EQ(shown.items[3], (std::vector<std::string>{"256", "512", "1024", "2048"}));
    // "22050", "8", "50%", "512"
    EXPECT_EQ(shown.selected[0], 2);
    EXPECT_EQ(shown.selected[1], 0);
    EXPECT_EQ(shown.selected[2], 3);
    EXPECT_EQ(shown.selected[3], 1);
    EXPECT_EQ(h.Focused(), ids::kCdPlay);
}

TEST(WaveSettings, OkTakesTheSelectionsAndRebuildsTheFormat) {
    Harness h;
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        // Each row picked differs from its first-run value (2, 0, 3, 1), so a list that OK ignored
        // cannot pass by accident.
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, 3);
        h.Ui().ListSelect(d, ids::kBitsPerSampleList, 1);
        h.Ui().ListSelect(d, ids::kTimeStretchList, 0);
        h.Ui().ListSelect(d, ids::kFftSizeList, 3);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_EQ(h.Wave().Settings().rateIndex, 3);
    EXPECT_EQ(h.Wave().Settings().bitsIndex, 1);
    // The step is stored as an enumerator, unlike the other three settings, and StepIndex turns it
    // back into its list row; row 0 is "20%".
    EXPECT_EQ(conversion::StepIndex(h.Wave().Settings().step), 0);
    EXPECT_EQ(h.Wave().Settings().fftSizeIndex, 3);
    EXPECT_EQ(h.Wave().Format()->samplesPerSec, 44100u);
    // One channel of 16 bits is 2 bytes a frame, and 44100 * 2 = 88200.
    EXPECT_EQ(h.Wave().Format()->avgBytesPerSec, 88200u);
    EXPECT_EQ(h.Wave().Format()->blockAlign, 2);
}

TEST(WaveSettings, CancelAndTheCloseBoxChangeNothing) {
    for (bool viaCloseBox : {false, true}) {
        Harness h;
        h.OnDialog("WaveSettings", [&](WindowHandle d) {
            h.Ui().ListSelect(d, ids::kSampleFrequencyList, 0);
            h.Ui().ListSelect(d, ids::kFftSizeList, 0);
            if (viaCloseBox)
                h.Ui().Close(d);
            else
                h.Ui().Click(d, ids::kDialogCancel);
        });
        ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
        EXPECT_EQ(h.Wave().Settings().rateIndex, 2);
        EXPECT_EQ(h.Wave().Settings().fftSizeIndex, 1);
        // The format in use must stay as well as the indices, since OK is what rebuilds it.
        EXPECT_EQ(h.Wave().Format()->samplesPerSec, 22050u);
    }
}

TEST(WaveSettings, AListWithoutASelectionKeepsItsValueOnOk) {
    Harness h;
    int shown = -1;
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        shown = h.Ui().ListSelectedIndex(d, ids::kTimeStretchList);
        // Selecting -1 clears the list. OK has to skip such a list, because -1 is no valid row to
        // store.
        h.Ui().ListSelect(d, ids::kTimeStretchList, -1);
        h.Ui().ListSelect(d, ids::kSampleFrequencyList, -1);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_EQ(shown, 3);
    // Row 3, "50%", is the first-run step and survives the cleared list.
    EXPECT_EQ(h.Wave().Settings().step, conversion::StretchStep::Longer50);
    EXPECT_EQ(h.Wave().Settings().rateIndex, 2);
}

TEST(WaveSettings, TheEngineGroupShowsTheChoiceAndOkTakesIt) {
    Harness h;
    struct Shown { bool classic, studio; std::string group; } shown{};
    // Shared by two openings; each call overwrites the last result, so shown must be checked
    // before the next look.
    auto look = [&](WindowHandle d) {
        shown = {h.Ui().GetCheck(d, ids::kClassicEngineRadio), h.Ui().GetCheck(d, ids::kStudioEngineRadio),
                 h.Ui().GetText(d, ids::kEngineGroupBox)};
    };
    // First run: Studio. Classic picked, then Cancel: still Studio.
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        look(d);
        h.Ui().Click(d, ids::kClassicEngineRadio);
        // The two buttons form one group: checking Classic has to clear Studio.
        EXPECT_FALSE(h.Ui().GetCheck(d, ids::kStudioEngineRadio));
        h.Ui().Click(d, ids::kDialogCancel);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_TRUE(shown.studio);
    EXPECT_FALSE(shown.classic);
    EXPECT_EQ(shown.group, "Engine");
    EXPECT_EQ(h.Wave().Settings().engine, conversion::ConversionEngine::Studio);

    // Classic and OK; the next opening shows it, and Studio and OK go back.
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        h.Ui().Click(d, ids::kClassicEngineRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    EXPECT_EQ(h.Wave().Settings().engine, conversion::ConversionEngine::Classic);
    h.OnDialog("WaveSettings", [&](WindowHandle d) {
        look(d);
        h.Ui().Click(d, ids::kStudioEngineRadio);
        h.Ui().Click(d, ids::kDialogOk);
    });
    ASSERT_TRUE(h.ChooseMenu(ids::kMenuWaveSettings));
    // look ran before the click on Studio, so shown still holds Classic although the setting has
    // already gone back.
    EXPECT_TRUE(shown.classic);
    EXPECT_FALSE(shown.studio);
    EXPECT_EQ(h.Wave().Settings().engine, conversion::ConversionEngine::Studio);
}

// The dialog grew to hold its groups: every control inside the dialog, none
// over another but the members of a group inside its box, below its caption.
TEST(WaveSettings, TemplateHoldsTheEngineAndPracticeGroupsWithoutOverlap) {
    // Reads the template directly, so no harness or open dialog is needed.
    const platform::WindowTemplate* t = platform::FindWindowTemplate("WaveSettings");
    ASSERT_NE(t, nullptr);
    struct Box { int id, x, y, w, h; const char* text; };
    std::vector<Box> boxes;
    for (size_t i = 0; i < t->controlCount; ++i) {
        const platform::ControlTemplate& c = t->controls[i];
        // A drop-down list's height is its open list; closed it is one line.
        const int height = c.kind == platform::ControlKind::DropDownList ? 12 : c.height;
        boxes.push_back({c.id, c.x, c.y, c.width, height, c.text});
        EXPECT_GE(c.x, 0);
        EXPECT_LE(c.x + c.width, t->width) << c.text;
        EXPECT_LE(c.y + height, t->height) << c.text;
    }
    // Returns a pointer into boxes, which stays valid because nothing is added to the vector after
    // the loop above.
    auto find = [&](int id) -> const Box* {
        for (const Box& b : boxes)
            if (b.id == id) return &b;
        return nullptr;
    };
    const Box* engine = find(ids::kEngineGroupBox);
    const Box* practice = find(ids::kPracticeGroupBox);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(practice, nullptr);
    auto groupOf = [&](const Box& b) -> const Box* {
        if (b.id == ids::kClassicEngineRadio || b.id == ids::kStudioEngineRadio) return engine;
        // The "Passes per step" label is recognised by its text, not its id; rewording it in the
        // template means changing it here too.
        if (b.id == ids::kClimbCheckBox || b.id == ids::kPassesPerStepList ||
            std::string(b.text) == "Passes per step")
            return practice;
        return nullptr;
    };
    for (const Box& a : boxes) {
        if (const Box* group = groupOf(a)) {
            EXPECT_GE(a.x, group->x) << a.text;
            EXPECT_GE(a.y, group->y + 8) << a.text;  // below the group's caption
            EXPECT_LE(a.x + a.w, group->x + group->w) << a.text;
            EXPECT_LE(a.y + a.h, group->y + group->h) << a.text;
        }
        for (const Box& b : boxes) {
            // Comparing addresses within one vector visits each pair once and skips a box against
            // itself. A member and its own group box overlap by design, but members of the same
            // group are still compared with each other.
            if (&a >= &b || groupOf(a) == &b || groupOf(b) == &a) continue;
            // Two boxes are apart when one ends at or before the other's start on either axis.
            // Touching edges count as apart: x 0 to 10 beside x 10 to 20 passes.
            const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
            EXPECT_TRUE(apart) << a.text << " and " << b.text;
        }
    }
}

TEST(WaveSettings, IsGreyedWhileRecording) {
    Harness h;
    h.Click(ids::kWaveRec);
    EXPECT_FALSE(h.ChooseMenu(ids::kMenuWaveSettings));
    // An empty trail shows that no dialog was opened at all, beyond the menu item being refused.
    EXPECT_TRUE(h.Ui().DialogTrail().empty());
}

// No path is cut to a fixed buffer: a long folder is kept whole, so the
// help file is never looked for in some other folder.
TEST(HelpPath, IsTheProgramsFolderWithTheHelpFileWhateverItsLength) {
    // The slashes count too: 1 + 114 + 1 = 116 characters here, and 1 + 200 + 1 + 200 + 1 = 403
    // below.
    const std::string folder116 = "/" + std::string(114, 'a') + "/";
    const std::string deep = "/" + std::string(200, 'b') + "/" + std::string(200, 'c') + "/";
    struct Case {
        std::string program, help;
    } cases[] = {
        {"/usr/lib/lentaro/lentaro", "/usr/lib/lentaro/lentaro.hlp"},
        {"/lentaro", "/lentaro.hlp"},
        {"lentaro", "lentaro.hlp"},
        {folder116 + "lentaro", folder116 + "lentaro.hlp"},
        {deep + "lentaro", deep + "lentaro.hlp"},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::HelpFilePath(c.program), c.help) << c.program;
}

TEST(HelpPath, OfTheTestProgramNamesTheHelpFileBesideIt) {
    Harness h;
    const std::string path = shell::HelpPath();
    // "/lentaro.hlp" has 12 characters. With a shorter path the unsigned subtraction below would
    // wrap around and substr would throw.
    ASSERT_GE(path.size(), 12u);
    EXPECT_EQ(path.substr(path.size() - 12), "/lentaro.hlp");
}

}  // namespace
