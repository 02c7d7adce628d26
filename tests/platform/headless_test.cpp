// SPDX-License-Identifier: GPL-3.0-or-later
// What the headless backend adds for tests: virtual time, scripted boxes and
// dialogs, trails, painting records and the reset between tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resources/control_ids.h"
#include "testing/headless/headless_window_system.h"
#include "testing/virtual_time.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::WindowHandle;
using platform::headless::HeadlessWindowSystem;

// Tests the headless backend by creating windows from templates, acting as the user, and checking
// the events and records that result. Every window made through the fixture logs into one shared
// event list before the optional onEvent handler decides whether the event was handled. Time moves
// only through the virtual clock, so the tests can expect exact milliseconds, counted from a clock
// that starts at zero. Scripts and queued answers must be set before the dialog or box that uses
// them, since those calls return only once it has closed.
class Headless : public ::testing::Test {
protected:
    HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    std::vector<Event> events;
    std::function<bool(WindowHandle, const Event&)> onEvent;  // optional extra handling

    // The callback captures the fixture and reads onEvent at each delivery, so a test can set or
    // replace the handler after creating the window. With no handler it returns false, which
    // leaves the event to the backend's default treatment.
    WindowHandle Make(const char* name, WindowHandle owner = nullptr) {
        return ui.CreateFromTemplate(name, owner, [this](WindowHandle w, const Event& e) {
            events.push_back(e);
            return onEvent ? onEvent(w, e) : false;
        });
    }
    // Counts over all windows made by Make. A negative id matches every id, so Count(Timer) takes
    // all timers while Count(Command, 5) takes only commands from control 5.
    int Count(EventType type, int id = -1) const {
        int n = 0;
        for (const Event& e : events) n += e.type == type && (id < 0 || e.id == id);
        return n;
    }
};

TEST_F(Headless, TimersFireByVirtualTime) {
    WindowHandle w = Make("Lentaro");
    ui.SetTimer(w, 3, 1000);
    std::vector<uint64_t> at;
    onEvent = [&](WindowHandle, const Event& e) {
        if (e.type == EventType::Timer) at.push_back(ui.Now());
        return true;
    };
    // The period is 1000, so 3500 ms covers three firings; the fourth would be due at 4000.
    ui.Advance(3500);
    EXPECT_EQ(at, (std::vector<uint64_t>{1000, 2000, 3000}));
    EXPECT_EQ(ui.TimerPeriod(w, 3), 1000u);
    ui.KillTimer(w, 3);
    // A period of 0 reports that no such timer is running.
    EXPECT_EQ(ui.TimerPeriod(w, 3), 0u);
}

TEST_F(Headless, AdvanceSurvivesAHandlerThatMovesTimeItself) {
    WindowHandle w = Make("Lentaro");
    ui.SetTimer(w, 4, 1000);
    onEvent = [&](WindowHandle, const Event& e) {
        if (e.type == EventType::Timer) platform::VirtualTime::Instance().Step(2500);
        return true;
    };
    ui.Advance(5000);
    // Fired at 1000 and at once after the handler's own 2500 ms; no backlog.
    EXPECT_EQ(Count(EventType::Timer), 2);
    // The first wait of 1000 and two handler steps of 2500 make 6000, already past the 5000 asked
    // for, and the expected reading is one millisecond beyond that. Advance does not wind the
    // clock back to its target.
    EXPECT_EQ(ui.Now(), 6001u);
}

TEST_F(Headless, NowMsStepsTimeSoABusyWaitEnds) {
    const uint64_t start = ui.Now();
    const uint32_t first = ui.NowMs();
    EXPECT_EQ(first, start);
    // NowMs returns the time and then steps it by one, whereas Now only reads. The first call
    // returns start, so the loop sees start+1 onwards and stops on the call that returns start+50,
    // leaving the clock at start+51.
    while (ui.NowMs() - first < 50) {
    }
    EXPECT_EQ(ui.Now(), start + 51);
}

TEST_F(Headless, HeldButtonIsReleasedOnTimeEvenInsideABusyWait) {
    WindowHandle w = Make("Lentaro");
    ui.ShowWindow(w);
    ui.SetTimer(w, 4, 1000);
    uint64_t releasedAt = 0;
    onEvent = [&](WindowHandle h, const Event& e) {
        // The timer fires at 1000, in the middle of the 2500 ms hold. The handler then spins
        // without returning, so the release has to come from the clock steps inside NowMs; if it
        // waited for the handler to finish, this loop would never end.
        if (e.type == EventType::Timer && ui.IsPushed(h, ids::kCdForw)) {
            while (ui.IsLeftButtonDown()) ui.NowMs();  // the scan's loop
            releasedAt = ui.Now();
        }
        return true;
    };
    ui.Hold(w, ids::kCdForw, 2500);
    EXPECT_EQ(releasedAt, 2500u);
    // The whole hold counts as one press, so a single command arrives.
    EXPECT_EQ(Count(EventType::Command, ids::kCdForw), 1);
}

TEST_F(Headless, RunEventLoopReturnsTheQuitCodeOrGivesUp) {
    WindowHandle w = Make("Lentaro");
    ui.SetTimer(w, 3, 100);
    onEvent = [&](WindowHandle, const Event& e) {
        // Ticks come at 100, 200 and 300, and only the third posts the quit.
        if (e.type == EventType::Timer && ui.Now() >= 300) ui.PostQuit(7);
        return true;
    };
    EXPECT_EQ(ui.RunEventLoop(), 7);
    EXPECT_EQ(ui.Now(), 300u);
    // The loop consumes the quit it returns, so a later run does not stop on the old one.
    EXPECT_FALSE(ui.QuitPosted());

    onEvent = nullptr;
    // The timer still ticks but nobody posts a quit now, so the limit is what ends the loop, with
    // -1.
    ui.SetEventLoopLimit(1000);
    EXPECT_EQ(ui.RunEventLoop(), -1);
}

TEST_F(Headless, MessageBoxesAreScriptedAndRecorded) {
    WindowHandle w = Make("Lentaro");
    // Answers are used in order, one per box. The unsuitable Yes is used up by the OK box; had it
    // stayed queued, the third box would have returned Yes instead of its default, Cancel.
    ui.QueueMessageAnswer(MessageAnswer::No);
    ui.QueueMessageAnswer(MessageAnswer::Yes);  // does not fit an OK box: the default
    EXPECT_EQ(ui.MessageBox(w, "Overwrite?", "Lentaro", MessageButtons::YesNoCancel, MessageIcon::Exclamation),
              MessageAnswer::No);
    EXPECT_EQ(ui.MessageBox(nullptr, "Gone", "Lentaro", MessageButtons::Ok, MessageIcon::Warning), MessageAnswer::Ok);
    EXPECT_EQ(ui.MessageBox(w, "Again?", "Lentaro", MessageButtons::YesNoCancel, MessageIcon::None),
              MessageAnswer::Cancel);
    ASSERT_EQ(ui.Messages().size(), 3u);
    const auto& first = ui.Messages()[0];
    EXPECT_EQ(first.owner, w);
    EXPECT_EQ(first.text, "Overwrite?");
    EXPECT_EQ(first.caption, "Lentaro");
    EXPECT_EQ(first.buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(first.icon, MessageIcon::Exclamation);
    EXPECT_EQ(ui.Messages()[1].owner, nullptr);
    EXPECT_EQ(ui.MessageTexts(), (std::vector<std::string>{"Overwrite?", "Gone", "Again?"}));
}

TEST_F(Headless, OwnerOrMainWindowGetsTheFocusBackAfterABox) {
    WindowHandle main = Make("Lentaro");
    ui.ShowWindow(main);
    ui.SetFocus(main, ids::kWaveRec);
    // Drops the focus events caused by the setup, so the count below covers only the box closing.
    events.clear();
    ui.MessageBox(nullptr, "No owner", "Lentaro", MessageButtons::Ok, MessageIcon::None);
    EXPECT_EQ(Count(EventType::FocusGained), 1);
    EXPECT_EQ(ui.FocusWindow(), main);
    // Focus returns to the window itself, not to the control that had it before, so 0 is expected
    // here rather than kWaveRec.
    EXPECT_EQ(ui.Focused(main), 0);
}

TEST_F(Headless, MainWindowIsDisabledWhileABoxIsUp) {
    WindowHandle main = Make("Lentaro");
    ui.ShowWindow(main);
    // Keeps the box up for 100 ms of virtual time, which lets the 10 ms timer run meanwhile. The
    // check asks for at least 9 ticks, so it does not depend on whether the one at exactly 100 ms
    // is delivered.
    ui.SetMessageDwell(100);
    ui.SetTimer(main, 3, 10);
    onEvent = [&](WindowHandle h, const Event& e) {
        if (e.type == EventType::Timer) ui.Click(h, ids::kCdPlay);  // the user cannot reach it
        return false;
    };
    ui.MessageBox(main, "Busy", "Lentaro", MessageButtons::Ok, MessageIcon::None);
    EXPECT_GE(Count(EventType::Timer), 9);
    EXPECT_EQ(Count(EventType::Command, ids::kCdPlay), 0);
    ui.KillTimer(main, 3);
    // The same click works once the box is gone, which shows that the earlier zero came from the
    // disabled window.
    ui.Click(main, ids::kCdPlay);
    EXPECT_EQ(Count(EventType::Command, ids::kCdPlay), 1);
}

TEST_F(Headless, ModalDialogRunsItsScript) {
    WindowHandle main = Make("Lentaro");
    ui.ShowWindow(main);
    std::vector<EventType> dialogEvents;
    // Dialog events go to this handler and not to the fixture's list, so the Count calls below see
    // only the main window.
    auto proc = [&](WindowHandle d, const Event& e) {
        dialogEvents.push_back(e.type);
        if (e.type == EventType::InitDialog) {
            ui.SetCheck(d, ids::kFocusToPauseRadio, true);
            ui.SetFocus(d, ids::kDialogOk);
        }
        if (e.type == EventType::Command && (e.id == ids::kDialogOk || e.id == ids::kDialogCancel)) {
            ui.EndDialog(d, e.id);
            return true;
        }
        return false;
    };
    bool sawOkFocused = false;
    // The script runs after InitDialog, so it can observe the focus set there. Its last click
    // sends the OK command, the handler calls EndDialog with that id, and RunModalDialog returns
    // it.
    ui.SetDialogScript("CDSettings", [&](WindowHandle d) {
        sawOkFocused = ui.Focused(d) == ids::kDialogOk;
        ui.Click(main, ids::kCdPlay);  // the owner is disabled
        ui.Click(d, ids::kFocusToStopRadio);
        ui.Click(d, ids::kDialogOk);
    });
    EXPECT_EQ(ui.RunModalDialog("CDSettings", main, proc), ids::kDialogOk);
    EXPECT_TRUE(sawOkFocused);
    EXPECT_EQ(Count(EventType::Command, ids::kCdPlay), 0);
    ASSERT_GE(dialogEvents.size(), 3u);
    EXPECT_EQ(dialogEvents[0], EventType::Create);
    EXPECT_EQ(dialogEvents[1], EventType::InitDialog);
    EXPECT_EQ(dialogEvents.back(), EventType::Destroy);
    // The dialog is already destroyed when RunModalDialog returns.
    EXPECT_EQ(ui.FindWindow("CDSettings"), nullptr);
    EXPECT_EQ(ui.DialogTrail(), (std::vector<std::string>{"CDSettings"}));
    EXPECT_EQ(Count(EventType::FocusGained), 2);  // on show, and after the dialog
    EXPECT_TRUE(ui.IsEnabled(main, 0));
}

TEST_F(Headless, UnscriptedOrEscapedDialogEndsWithCancel) {
    WindowHandle main = Make("Lentaro");
    int commands2 = 0;
    // Never calls EndDialog and reports nothing as handled, so it is the backend's default
    // treatment of Cancel that closes the dialog. The counter runs across both dialogs: 1 after
    // the unscripted one, 2 after Escape.
    auto unhandled = [&](WindowHandle, const Event& e) {
        commands2 += e.type == EventType::Command && e.id == ids::kDialogCancel;
        return false;
    };
    EXPECT_EQ(ui.RunModalDialog("WaveSettings", main, unhandled), ids::kDialogCancel);
    EXPECT_EQ(commands2, 1);
    ui.SetDialogScript("WaveSettings", [&](WindowHandle d) { ui.Key(d, ids::kSampleFrequencyList, platform::kKeyEscape); });
    EXPECT_EQ(ui.RunModalDialog("WaveSettings", main, unhandled), ids::kDialogCancel);
    EXPECT_EQ(commands2, 2);
}

TEST_F(Headless, DialogKeysWalkTabStopsAndEnterPressesTheDefault) {
    std::vector<int> commands;
    // The steps follow the template's tab order, so moving or adding a tab stop there changes the
    // expected controls. From OK, Tab goes to Cancel and Shift+Tab comes back.
    ui.SetDialogScript("WaveSettings", [&](WindowHandle d) {
        ui.SetFocus(d, ids::kDialogOk);
        ui.Key(d, ids::kDialogOk, platform::kKeyTab);
        EXPECT_EQ(ui.Focused(d), ids::kDialogCancel);
        ui.Key(d, ids::kDialogCancel, platform::kKeyTab, true);
        EXPECT_EQ(ui.Focused(d), ids::kDialogOk);
        ui.Key(d, ids::kDialogOk, platform::kKeyTab, true);  // wraps to the last tab stop, the passes list
        EXPECT_EQ(ui.Focused(d), ids::kPassesPerStepList);
        ui.Key(d, ids::kPassesPerStepList, platform::kKeyTab, true);
        ui.Key(d, ids::kClimbCheckBox, platform::kKeyTab, true);
        EXPECT_EQ(ui.Focused(d), ids::kClassicEngineRadio);
        // Enter is pressed on a radio button, yet the command that arrives is OK.
        ui.Key(d, ids::kClassicEngineRadio, platform::kKeyEnter);
    });
    const int result = ui.RunModalDialog("WaveSettings", nullptr, [&](WindowHandle d, const Event& e) {
        if (e.type != EventType::Command) return false;
        commands.push_back(e.id);
        ui.EndDialog(d, e.id);
        return true;
    });
    EXPECT_EQ(result, ids::kDialogOk);
    // One entry in all: neither moving the focus nor pressing Enter on the radio sent a command of
    // its own.
    EXPECT_EQ(commands, (std::vector<int>{ids::kDialogOk}));
}

TEST_F(Headless, ArrowKeysInAListMoveAndConfirm) {
    WindowHandle w = Make("Lentaro");
    for (const char* t : {"1", "2", "3"}) ui.ListAppend(w, ids::kTrackList, t);
    // Selecting from code sends no command. Only the two key presses that move, 0 to 1 and 1 to 2,
    // are counted below.
    ui.ListSelect(w, ids::kTrackList, 0);
    ui.Key(w, ids::kTrackList, platform::headless::kKeyDown);
    ui.Key(w, ids::kTrackList, platform::headless::kKeyDown);
    ui.Key(w, ids::kTrackList, platform::headless::kKeyDown);  // at the end: nothing more
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), 2);
    EXPECT_EQ(Count(EventType::Command, ids::kTrackList), 2);
    for (const Event& e : events) {
        if (e.type == EventType::Command) {
            EXPECT_EQ(e.code, platform::kListSelectionConfirmed);
        }
    }
}

TEST_F(Headless, SaveDialogIsScriptedAndRecorded) {
    platform::SaveDialogRequest r;
    r.filters = {{"Wave Files (*.wav)", "*.wav"}};
    r.defaultExtension = "WAV";
    EXPECT_FALSE(ui.SaveFileDialog(nullptr, r));  // nothing queued: cancelled

    // Queued results are used in order. A name without an extension gets the default one in the
    // case given, so "take" becomes "take.WAV"; "plain.wav" keeps its own and is placed in the
    // current directory.
    ui.QueueSaveAccept("/tmp/take");
    ui.QueueSaveAccept("plain.wav");
    ui.QueueSaveCancel();
    ASSERT_TRUE(ui.SaveFileDialog(nullptr, r));
    EXPECT_EQ(r.fileName, "/tmp/take.WAV");
    EXPECT_EQ(r.fileTitle, "take.WAV");
    ASSERT_TRUE(ui.SaveFileDialog(nullptr, r));
    EXPECT_EQ(r.fileName, (std::filesystem::current_path() / "plain.wav").string());
    EXPECT_FALSE(ui.SaveFileDialog(nullptr, r));
    // Cancelled requests are recorded too: one with nothing queued, two accepted and one queued
    // cancel.
    ASSERT_EQ(ui.SaveRequests().size(), 4u);
    EXPECT_EQ(ui.SaveRequests()[0].defaultExtension, "WAV");
    EXPECT_EQ(ui.SaveRequests()[0].filters.size(), 1u);
}

TEST_F(Headless, InvalidatesCoalesceIntoOnePaintOfAVisibleWindow) {
    WindowHandle w = Make("Lentaro");
    platform::Bitmap* b = ui.LoadBitmap("WAVE_REC_BMP");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ui.LoadBitmap("NO_SUCH_BMP"), nullptr);
    onEvent = [&](WindowHandle, const Event& e) {
        if (e.type == EventType::Paint) ui.DrawBitmap(e.paint, b, 10, 20);
        return true;
    };
    ui.Invalidate(w, nullptr, false);
    ui.Advance(10);
    EXPECT_EQ(ui.PaintCount(w), 0);  // hidden
    ui.ShowWindow(w);
    // Two invalidations before events are pumped must merge into a single paint.
    ui.Invalidate(w, nullptr, false);
    ui.Invalidate(w, nullptr, true);
    ui.PumpEvents();
    EXPECT_EQ(ui.PaintCount(w), 1);
    ASSERT_NE(ui.LastDraw(), nullptr);
    EXPECT_EQ(ui.LastDraw()->bitmap, "WAVE_REC_BMP");
    EXPECT_EQ(ui.LastDraw()->x, 10);
    EXPECT_EQ(ui.LastDraw()->y, 20);
    // The failed load above does not count as a live bitmap, and the loaded one stays counted
    // until DeleteBitmap.
    EXPECT_EQ(ui.LiveBitmaps(), 1);
    ui.DeleteBitmap(b);
    EXPECT_EQ(ui.LiveBitmaps(), 0);
}

TEST_F(Headless, CloseRequestDestroysAPlainWindowAndCancelsADialog) {
    WindowHandle main = Make("Lentaro");
    WindowHandle status = Make("StatusDlg");
    EXPECT_TRUE(ui.IsVisible(status));
    // The close request reaches the status window as a Cancel command. The handler returns false
    // and does not destroy it, so it stays alive.
    ui.Close(status);
    EXPECT_TRUE(ui.IsAlive(status));  // a modeless dialog only hears Cancel
    EXPECT_EQ(Count(EventType::Command, ids::kProgressCancel), 1);
    ui.Close(main);
    EXPECT_FALSE(ui.IsAlive(main));
    // Both windows log into the same list, so one Destroy means the main window's alone.
    EXPECT_EQ(Count(EventType::Destroy), 1);
}

TEST_F(Headless, DestroyingTheFocusedWindowReturnsTheFocusToTheMainWindow) {
    WindowHandle main = Make("Lentaro");
    ui.ShowWindow(main);
    WindowHandle status = Make("StatusDlg");
    // A status window leaves the keyboard where it was until it is clicked.
    EXPECT_EQ(ui.FocusWindow(), main);
    ui.SetFocus(status, ids::kProgressCancel);
    EXPECT_EQ(ui.FocusWindow(), status);
    // Clears the events from showing and focusing, leaving just the one gain caused by the
    // destruction.
    events.clear();
    ui.DestroyWindow(status);
    EXPECT_EQ(ui.FocusWindow(), main);
    EXPECT_EQ(Count(EventType::FocusGained), 1);
}

TEST_F(Headless, HelpAndWaitCursorAreRecorded) {
    ui.HelpOpenContents("/opt/lentaro.hlp");
    ui.HelpOpenViewerHelp();
    ui.HelpQuit("/opt/lentaro.hlp");
    ASSERT_EQ(ui.HelpCalls().size(), 3u);
    EXPECT_EQ(ui.HelpCalls()[0].kind, HeadlessWindowSystem::HelpCall::Contents);
    EXPECT_EQ(ui.HelpCalls()[0].file, "/opt/lentaro.hlp");
    EXPECT_EQ(ui.HelpCalls()[1].kind, HeadlessWindowSystem::HelpCall::ViewerHelp);
    EXPECT_EQ(ui.HelpCalls()[2].kind, HeadlessWindowSystem::HelpCall::Quit);
    ui.SetWaitCursor(true);
    EXPECT_TRUE(ui.WaitCursorShown());
    ui.SetWaitCursor(false);
    // The trail keeps each change in order, so it shows that the cursor was set and put back,
    // which the current state alone cannot.
    EXPECT_EQ(ui.WaitCursorTrail(), (std::vector<bool>{true, false}));
}

TEST_F(Headless, ResetForgetsEverythingAndStaleHandlesStaySafe) {
    WindowHandle w = Make("Lentaro");
    // Leaves a running timer, a recorded box, a posted event, a held key and an advanced clock for
    // Reset to clear.
    ui.SetTimer(w, 3, 10);
    ui.MessageBox(w, "x", "Lentaro", MessageButtons::Ok, MessageIcon::None);
    ui.PostEvent(w, Event{EventType::Command, 5});
    ui.SetSpaceDown(true);
    ui.Advance(50);
    ui.Reset();
    EXPECT_EQ(ui.Now(), 0u);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_FALSE(ui.IsSpaceDown());
    EXPECT_FALSE(ui.IsAlive(w));
    EXPECT_EQ(ui.MainWindow(), nullptr);
    ui.SetText(w, ids::kCdPlay, "x");  // no effect, no crash
    EXPECT_EQ(ui.GetText(w, ids::kCdPlay), "");
    const size_t before = events.size();
    // A surviving 10 ms timer would add events during these 50 ms, so an unchanged count shows it
    // is gone.
    ui.Advance(50);
    EXPECT_EQ(events.size(), before);
}

}  // namespace
