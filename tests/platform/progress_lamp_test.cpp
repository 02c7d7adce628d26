// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/headless/headless_window_system.h"
#include "resources/control_ids.h"
#include "shell/lamp.h"
#include "shell/progress_window.h"
#include "wave/wave_player.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::WindowHandle;
using platform::headless::HeadlessWindowSystem;

// Runs the progress window and the wave lamp on a headless window system, where clicks, keys,
// paints and posted events are driven by the test. In the first fixture the main window records
// the events it gets, so a test can tell when one was dispatched. The second fixture's main window
// draws the lamp in its paint handler from a state the test sets. Both install the headless system
// before they create a window, and the order of their members sees to that.
class Progress : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    std::vector<Event> mainEvents;
    shell::ShellProgressWindow progress;
    WindowHandle main = ui.CreateFromTemplate("Lentaro", nullptr, [this](WindowHandle, const Event& e) {
        mainEvents.push_back(e);
        return true;
    });
};

TEST_F(Progress, OpeningShowsTheTextAndClearsTheFlag) {
    // Leaves the flag set from before, so the check below proves that Open clears it.
    progress.Cancel();
    progress.Open("100 % left!", nullptr);
    WindowHandle p = progress.Window();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui.TemplateName(p), "StatusDlg");
    EXPECT_TRUE(ui.IsVisible(p));
    EXPECT_EQ(ui.Text(p, ids::kProgressText), "100 % left!");
    EXPECT_EQ(ui.Text(p, 0), "Lentaro");
    EXPECT_FALSE(progress.Cancelled());
    progress.SetText("42 % left!");
    EXPECT_EQ(ui.Text(p, ids::kProgressText), "42 % left!");
    progress.Close();
    EXPECT_FALSE(ui.IsAlive(p));
}

// Cancel, Escape and the close request all cancel; the window stays until the job closes it.
TEST_F(Progress, EveryWayOfCancellingSetsTheFlagAndKeepsTheWindow) {
    // Each way takes the window as an argument because every round opens a new one.
    const std::function<void(WindowHandle)> ways[] = {
        [&](WindowHandle p) { ui.Click(p, ids::kProgressCancel); },
        [&](WindowHandle p) { ui.Key(p, ids::kProgressCancel, platform::kKeyEscape); },
        [&](WindowHandle p) { ui.Close(p); },
    };
    for (const auto& cancel : ways) {
        int told = 0;
        progress.Open("x", [&] { ++told; });
        WindowHandle p = progress.Window();
        ASSERT_FALSE(progress.Cancelled());
        cancel(p);
        EXPECT_TRUE(progress.Cancelled());
        // The callback runs once for each cancel, and closing the window is left to the caller.
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(ui.IsAlive(p));
        progress.Close();
        EXPECT_FALSE(ui.IsAlive(p));
    }
}

// The conversion runs on its own thread: an update of its text lets no
// other event run in the middle of whatever the window's thread is doing.
TEST_F(Progress, TextUpdateDispatchesNothing) {
    progress.Open("x", nullptr);
    // Only queued here. SetText must leave it in the queue, and the count of 1 after PumpEvents
    // shows that it was waiting and not lost.
    ui.PostEvent(main, Event{EventType::Command, ids::kWavePlay});
    const auto commands = [&] {
        return std::count_if(mainEvents.begin(), mainEvents.end(),
                             [](const Event& e) { return e.type == EventType::Command; });
    };
    progress.SetText("y");
    EXPECT_EQ(commands(), 0);
    progress.Close();
    ui.PumpEvents();
    EXPECT_EQ(commands(), 1);
}

class Lamp : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    // Read by the paint handler at each paint, so a change shows only after the next repaint.
    wave::WaveState state = wave::WaveState::Idle;
    WindowHandle main = ui.CreateFromTemplate("Lentaro", nullptr, [this](WindowHandle w, const Event& e) {
        if (e.type != EventType::Paint) return false;
        shell::DrawLamp(state, w, e.paint);
        return true;
    });
    // The bitmaps are loaded before the window is shown, since showing it may already paint the
    // lamp.
    void SetUp() override {
        shell::LoadLampBitmaps();
        ui.ShowWindow(main);
    }
    // One test has deleted the bitmaps itself by the time this runs, so a second delete must be
    // harmless.
    void TearDown() override { shell::DeleteLampBitmaps(); }
};

TEST_F(Lamp, SitsRightOfDropAndShowsTheWaveState) {
    const platform::Rect drop = ui.ControlRect(main, ids::kWaveDrop);
    // The value cast from 7 is neither Recording nor Playing and must fall back to the lamp that
    // is off.
    const struct {
        wave::WaveState state;
        const char* bitmap;
    } cases[] = {{wave::WaveState::Idle, "WAVE_OFF_BMP"}, {wave::WaveState::Recording, "WAVE_REC_BMP"}, {wave::WaveState::Playing, "WAVE_PLAY_BMP"},
                 {static_cast<wave::WaveState>(7), "WAVE_OFF_BMP"}};
    for (const auto& c : cases) {
        state = c.state;
        // Restoring the window makes it paint again, now with the new state.
        ui.MinimizeAndRestore(main);
        ASSERT_NE(ui.LastDraw(), nullptr);
        EXPECT_EQ(ui.LastDraw()->bitmap, c.bitmap);
        EXPECT_EQ(ui.LastDraw()->x, drop.right + 15);
        EXPECT_EQ(ui.LastDraw()->y, drop.top + 5);
    }
    const platform::Rect lamp = shell::LampRect(main);
    EXPECT_EQ(lamp.left, drop.right + 15);
    EXPECT_EQ(lamp.top, drop.top + 5);
    EXPECT_EQ(lamp.right - lamp.left, 16);
    EXPECT_EQ(lamp.bottom - lamp.top, 16);
}

TEST_F(Lamp, BitmapsAreLoadedOnceAndDeleted) {
    EXPECT_EQ(ui.LiveBitmaps(), 3);
    // The count stays at 3 and does not become 6, so loading again neither adds a set nor loses
    // one.
    shell::LoadLampBitmaps();  // again: the first set is not leaked
    EXPECT_EQ(ui.LiveBitmaps(), 3);
    shell::DeleteLampBitmaps();
    EXPECT_EQ(ui.LiveBitmaps(), 0);
    // Forgets the draws made while the bitmaps were loaded; otherwise LastDraw could still return
    // one of them.
    ui.ClearDraws();
    ui.MinimizeAndRestore(main);  // nothing to show, nothing drawn
    EXPECT_EQ(ui.LastDraw(), nullptr);
}

}  // namespace
