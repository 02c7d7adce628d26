// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window comes up without taking the keyboard: keys typed after
// Rec still reach the main window's menu, and Escape cancels only once the
// user has put the focus in the progress window.
#include <gtest/gtest.h>

#include <functional>

#include "resources/control_ids.h"
#include "shell/progress_window.h"
#include "tests/shell/shell_test_support.h"

namespace {

using shell::ConversionProgress;

TEST(ProgressFocus, KeysAfterRecReachTheMainWindowAndEscapeInTheProgressWindowCancels) {
    const struct {
        const char* name;
        bool focusProgress;  // the user clicked into the progress window, then Escape
    } cases[] = {{"F6 from the main window", false}, {"Escape in the progress window", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        bool checked = false;
        std::function<void()> once;
        once = [&] {
            const platform::WindowHandle progress = ConversionProgress().Window();
            if (!progress) {
                h.DuringConversion(once);  // not shown yet
                return;
            }
            ASSERT_TRUE(h.Ui().IsVisible(progress));
            // The key goes where the keyboard is, as a real one would.
            EXPECT_EQ(h.Ui().FocusWindow(), h.Main());
            if (c.focusProgress) {
                h.Ui().SetFocus(progress, ids::kProgressCancel);
                h.Ui().Key(h.Ui().FocusWindow(), ids::kProgressCancel, platform::kKeyEscape);
                EXPECT_TRUE(ConversionProgress().Cancelled());
            } else {
                EXPECT_TRUE(h.Ui().PressMenuKey(h.Ui().FocusWindow(), "F6"));
                EXPECT_EQ(h.Text(ids::kStatusBar), session::kPlaysWhenAhead);
            }
            checked = true;
        };
        h.DuringConversion(once);
        RecordCycle(h, 2, "0:10", "0:14");
        for (int i = 0; i < 100 && h.Wave().State() == wave::WaveState::Recording; ++i) h.Advance(100);
        h.Advance(2000);
        ASSERT_TRUE(checked);
        EXPECT_FALSE(h.Session().Converting());
        if (c.focusProgress) {
            EXPECT_EQ(h.Wave().State(), wave::WaveState::Idle);
            EXPECT_EQ(ConversionProgress().Window(), nullptr);
        } else {
            EXPECT_EQ(h.Wave().State(), wave::WaveState::Playing);
        }
    }
}

}  // namespace
