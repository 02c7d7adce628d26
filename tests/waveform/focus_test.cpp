// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus can be seen: on the Qt window every stop of the Tab ring
// looks different from the one before it, and Enter presses the focused
// button there as in the whole program.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "tests/qt/qt_test_support.h"
#include "tests/support/harness.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::WindowHandle;

TEST(FocusSeen, EveryTabStopOfTheMainWindowChangesThePicture) {
    auto& ui = qt_test::Ui();
    auto hooks = qt_test::Hooks();
    int presses = 0;
    WindowHandle w = ui.CreateFromTemplate("Lentaro", nullptr, [&](WindowHandle, const Event& e) {
        presses += e.type == EventType::Command && e.id == ids::kCdEject;
        return false;
    });
    ASSERT_NE(w, nullptr);
    // Filled as in use: a list entry and times, so no stop is an empty box.
    ui.ListAppend(w, ids::kTrackList, "Track 01  [00:45]");
    ui.ListSelect(w, ids::kTrackList, 0);
    ui.SetText(w, ids::kCycleStartField, "00:00");
    ui.SetText(w, ids::kCycleEndField, "00:44");
    for (int id : {ids::kSectionStartField, ids::kSectionCycleBox, ids::kSectionEndField}) ui.Enable(w, id, true);
    ui.ShowWindow(w);
    QWidget* client = hooks.Client(w);

    QImage before;
    for (int id = ids::kCdPlay; id <= ids::kSectionEndField; ++id) {
        ui.SetFocus(w, id);
        qt_test::RunFor(10);
        ASSERT_EQ(ui.FocusedControl(w), id);
        const QImage now = client->grab().toImage();
        if (!before.isNull()) {
            EXPECT_NE(now, before) << "no visible change moving the focus to " << id;
        }
        before = now;
    }

    ui.SetFocus(w, ids::kCdEject);
    hooks.Key(w, ids::kCdEject, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    ui.DestroyWindow(w);
}

TEST(FocusSeen, EnterOnAFocusedButtonRunsItsCommand) {
    Harness h;  // started
    ASSERT_TRUE(h.Started());
    h.Key(ids::kCdPlay, platform::kKeyEnter);
    EXPECT_FALSE(h.Cd().NotPlaying());
    // Enter in a time field still commits it, and presses nothing.
    h.Type(ids::kCycleStartField, "0:05");
    h.Enter(ids::kCycleStartField);
    EXPECT_EQ(h.Text(ids::kCycleStartField), "00:05");
    EXPECT_FALSE(h.Cd().NotPlaying());
}

}  // namespace
