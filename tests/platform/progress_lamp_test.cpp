#include <gtest/gtest.h>

#include "platform/headless/headless_window_system.h"
#include "platform/virtual_time.h"
#include "shell/lamp.h"
#include "shell/progress_window.h"
#include "wave/wave_player.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::WindowHandle;
using platform::headless::HeadlessWindowSystem;

class Progress : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    std::vector<Event> mainEvents;
    WindowHandle main = ui.CreateFromTemplate("Lentaro", nullptr, [this](WindowHandle, const Event& e) {
        mainEvents.push_back(e);
        return true;
    });
};

TEST_F(Progress, OpeningShowsTheTextAndClearsTheFlag) {
    progressCancelled = true;
    WindowHandle p = OpenProgressWindow("100 % left!");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui.TemplateName(p), "StatusDlg");
    EXPECT_TRUE(ui.IsVisible(p));
    EXPECT_EQ(ui.Text(p, 1), "100 % left!");
    EXPECT_EQ(ui.Text(p, 0), "Lentaro");
    EXPECT_FALSE(progressCancelled);
    SetProgressText(p, "42 % left!");
    EXPECT_EQ(ui.Text(p, 1), "42 % left!");
    CloseProgressWindow(p);
    EXPECT_FALSE(ui.IsAlive(p));
}

// Cancel, Escape and the close request all cancel; the window stays until the job closes it.
TEST_F(Progress, EveryWayOfCancellingSetsTheFlagAndKeepsTheWindow) {
    const std::function<void(WindowHandle)> ways[] = {
        [&](WindowHandle p) { ui.Click(p, 2); },
        [&](WindowHandle p) { ui.Key(p, 2, platform::kKeyEscape); },
        [&](WindowHandle p) { ui.Close(p); },
    };
    for (const auto& cancel : ways) {
        WindowHandle p = OpenProgressWindow("x");
        ASSERT_FALSE(progressCancelled);
        cancel(p);
        EXPECT_TRUE(progressCancelled);
        EXPECT_TRUE(ui.IsAlive(p));
        CloseProgressWindow(p);
    }
}

TEST_F(Progress, TextUpdateDispatchesEverythingPending) {
    WindowHandle p = OpenProgressWindow("x");
    ui.SetTimer(main, 3, 1000);
    ui.PostEvent(main, Event{EventType::Command, 211});
    ui.PostEvent(main, Event{EventType::Command, 212});
    platform::VirtualTime::Instance().Step(1000);
    SetProgressText(p, "y");
    ASSERT_GE(mainEvents.size(), 3u);
    const size_t n = mainEvents.size();
    EXPECT_EQ(mainEvents[n - 3].id, 211);
    EXPECT_EQ(mainEvents[n - 2].id, 212);
    EXPECT_EQ(mainEvents[n - 1].type, EventType::Timer);
    // Without a window the pump still runs.
    ui.PostEvent(main, Event{EventType::Command, 213});
    SetProgressText(nullptr, "z");
    EXPECT_EQ(mainEvents.back().id, 213);
    CloseProgressWindow(nullptr);
    CloseProgressWindow(p);
}

class Lamp : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    WavePlayer wave{nullptr};
    WindowHandle main = ui.CreateFromTemplate("Lentaro", nullptr, [this](WindowHandle w, const Event& e) {
        if (e.type != EventType::Paint) return false;
        PlaceLamp(wave, w);
        DrawLamp(wave, e.paint);
        return true;
    });
    void SetUp() override {
        LoadLampBitmaps();
        ui.ShowWindow(main);
    }
    void TearDown() override { DeleteLampBitmaps(); }
};

TEST_F(Lamp, SitsRightOfDropAndShowsTheWaveState) {
    const platform::Rect drop = ui.ControlRect(main, 214);
    const struct {
        WaveState state;
        const char* bitmap;
    } cases[] = {{Idle, "WAVE_OFF_BMP"}, {Recording, "WAVE_REC_BMP"}, {Playing, "WAVE_PLAY_BMP"},
                 {static_cast<WaveState>(7), "WAVE_OFF_BMP"}};
    for (const auto& c : cases) {
        wave.state = c.state;
        ui.MinimizeAndRestore(main);
        ASSERT_NE(ui.LastDraw(), nullptr);
        EXPECT_EQ(ui.LastDraw()->bitmap, c.bitmap);
        EXPECT_EQ(ui.LastDraw()->x, drop.right + 15);
        EXPECT_EQ(ui.LastDraw()->y, drop.top + 5);
    }
    EXPECT_EQ(wave.lampRect.left, drop.right + 15);
    EXPECT_EQ(wave.lampRect.top, drop.top + 5);
    EXPECT_EQ(wave.lampRect.right - wave.lampRect.left, 16);
    EXPECT_EQ(wave.lampRect.bottom - wave.lampRect.top, 16);
}

TEST_F(Lamp, BitmapsAreLoadedOnceAndDeleted) {
    EXPECT_EQ(ui.LiveBitmaps(), 3);
    LoadLampBitmaps();  // again: the first set is not leaked
    EXPECT_EQ(ui.LiveBitmaps(), 3);
    DeleteLampBitmaps();
    EXPECT_EQ(ui.LiveBitmaps(), 0);
    ui.ClearDraws();
    ui.MinimizeAndRestore(main);  // nothing to show, nothing drawn
    EXPECT_EQ(ui.LastDraw(), nullptr);
}

}  // namespace
