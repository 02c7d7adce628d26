// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell_services.h"

#include <gtest/gtest.h>

#include "resources/control_ids.h"
#include "testing/headless/headless_window_system.h"
#include "testing/virtual_time.h"

namespace {

using platform::headless::HeadlessWindowSystem;

// Exercises message boxes, status texts, key state and the busy wait against a headless window
// system with a virtual clock. The fixture remembers a main window before each test and forgets it
// afterwards, because SetStatusText is given no window and depends on the remembered one. Times
// are compared on the virtual clock, so a wait of 250 ms can be checked to within 2 ms. The last
// test stands outside the fixture, as it installs a window system of its own.
class ShellServices : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    platform::WindowHandle main = ui.CreateFromTemplate("Lentaro", nullptr, nullptr);
    void SetUp() override { platform::RememberMainWindow(main); }
    void TearDown() override { platform::RememberMainWindow(nullptr); }
};

TEST_F(ShellServices, BoxesHaveTheProductCaptionOneOkAndNoIcon) {
    EXPECT_EQ(platform::ShowMessageBox(main, "Could not open file!"), platform::MessageAnswer::Ok);
    // The code passed in comes back unchanged, and the box may have no owner.
    EXPECT_EQ(platform::FailWith(nullptr, "No space on drive!", -3), -3);
    ASSERT_EQ(ui.Messages().size(), 2u);
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.caption, "Lentaro");
        EXPECT_EQ(m.buttons, platform::MessageButtons::Ok);
        EXPECT_EQ(m.icon, platform::MessageIcon::None);
    }
    EXPECT_EQ(ui.Messages()[0].owner, main);
    EXPECT_EQ(ui.Messages()[0].text, "Could not open file!");
    EXPECT_EQ(ui.Messages()[1].owner, nullptr);
}

TEST_F(ShellServices, FailWithReturnsOnlyAfterTheBoxIsClosed) {
    // The box now stays open for 400 ms of virtual time, so a FailWith that returned before it
    // closed would be seen by the clock.
    ui.SetMessageDwell(400);
    const uint64_t before = ui.Now();
    EXPECT_EQ(platform::FailWith(main, "x", -5), -5);
    EXPECT_GE(ui.Now(), before + 400);
}

TEST_F(ShellServices, StatusAndPositionTexts) {
    platform::SetStatusText("Playing");
    platform::SetPositionText(main, "[01] 00:05");
    EXPECT_EQ(ui.Text(main, ids::kStatusBar), "Playing");
    EXPECT_EQ(ui.Text(main, ids::kPositionDisplay), "[01] 00:05");
    // From here the status text has no window to go to, and the position text is given null. Both
    // calls must leave the first window as it was.
    platform::RememberMainWindow(nullptr);
    platform::SetStatusText("nowhere");  // no window yet: nothing happens
    platform::SetPositionText(nullptr, "nowhere");
    EXPECT_EQ(ui.Text(main, ids::kStatusBar), "Playing");
}

TEST_F(ShellServices, KeyStateIsReadAtTheMomentOfTheCall) {
    EXPECT_FALSE(platform::IsSpaceDown());
    ui.SetSpaceDown(true);  // no key event handled for it
    EXPECT_TRUE(platform::IsSpaceDown());
    ui.SetSpaceDown(false);
    ui.SetLeftButtonDown(true);
    EXPECT_TRUE(platform::IsLeftButtonDown());
    EXPECT_FALSE(platform::IsSpaceDown());
}

TEST_F(ShellServices, BusyWaitLastsItsTimeAndDispatchesNothing) {
    int timers = 0;
    platform::WindowHandle w = ui.CreateFromTemplate("Lentaro", nullptr, [&](platform::WindowHandle, const platform::Event& e) {
        // The comparison adds 1 for a timer event and 0 for any other.
        timers += e.type == platform::EventType::Timer;
        return true;
    });
    // The interval of 10 is far shorter than the wait, so the timer falls due many times; a wait
    // that pumped events would raise the count.
    ui.SetTimer(w, 3, 10);
    const uint64_t start = ui.Now();
    platform::BusyWait(250);
    EXPECT_GE(ui.Now() - start, 250u);
    EXPECT_LE(ui.Now() - start, 252u);
    EXPECT_EQ(timers, 0);

    const uint64_t zero = ui.Now();
    platform::BusyWait(0);
    EXPECT_LE(ui.Now() - zero, 2u);
}

// A clock about to wrap round.
class WrappingClock : public HeadlessWindowSystem {
public:
    // In 32 bits, adding 0xFFFFFFF0 takes away 16: a base time of 0 reads 4294967280, and a base
    // time of 16 reads 0. A wait of 100 begun at base 0 would have its end at 84, below its start,
    // so comparing against an end time would stop at once. The elapsed time, now minus start in
    // unsigned arithmetic, stays right.
    uint32_t NowMs() override { return HeadlessWindowSystem::NowMs() + 0xFFFFFFF0u; }
};

TEST(ShellServicesClock, BusyWaitAcrossAClockWrapLastsItsTime) {
    platform::headless::InstallHeadless();
    WrappingClock clock;
    platform::InstallWindowSystem(&clock);
    // Measured on the virtual clock itself, which is not shifted by WrappingClock.
    const uint64_t start = platform::VirtualTime::Instance().Now();
    platform::BusyWait(100);
    const uint64_t waited = platform::VirtualTime::Instance().Now() - start;
    // The installed pointer refers to a local object, so another window system has to take its
    // place before the test returns.
    platform::headless::InstallHeadless();
    EXPECT_GE(waited, 100u);
    EXPECT_LE(waited, 102u);
}

}  // namespace
