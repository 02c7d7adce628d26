// SPDX-License-Identifier: GPL-3.0-or-later
// What only the Qt backend can get wrong: layout in dialog units, Qt's own
// habits (toggling menu marks, auto-selecting list entries, moving focus on
// Tab, confirming overwrites), the close box, modal loops, boxes, the Save
// dialog, painting, the help viewer and the display check.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qt_dialog_units.h"
#include "platform/qt/qt_help_viewer.h"
#include "platform/qt/qt_x11_input.h"
#include "resources/control_ids.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::Event;
using platform::EventType;
using platform::MessageAnswer;
using platform::WindowHandle;

// Exercises the Qt backend on real widgets, one behaviour per test. Make builds a window from a
// named template and puts a recorder in front of its procedure: an event goes into seen, then to
// answer, whose result goes back to the backend. Tests cause input through hooks or ui, then read
// the widgets directly or count what arrived with Count. The window system is one per process, so
// windows, timers and quit requests must not leak from one test into the next. The display check
// and the X11 input test stand apart and do without this fixture.
class QtBackend : public ::testing::Test {
protected:
    platform::qt::QtWindowSystem& ui = qt_test::Ui();
    platform::qt::QtTestHooks hooks = qt_test::Hooks();
    // Events of all windows from Make, in order of arrival. The handle is not kept, so Count
    // cannot tell two windows apart.
    std::vector<Event> seen;
    std::vector<WindowHandle> made;
    // What the window procedure answers; everything else is declined.
    std::function<bool(WindowHandle, const Event&)> answer = [](WindowHandle, const Event&) { return false; };

    // Creates, registers and shows a window. The procedure captures this, so the window must not
    // outlive the fixture. It looks up answer at each event, so a test may set answer before Make,
    // to cover creation and the first paint, or replace it later.
    WindowHandle Make(const char* name) {
        WindowHandle w = ui.CreateFromTemplate(name, nullptr, [this](WindowHandle h, const Event& e) {
            // Paint comes whenever Qt repaints; recording it would make seen.back() depend on
            // timing.
            if (e.type != EventType::Paint) seen.push_back(e);
            return answer(h, e);
        });
        made.push_back(w);
        ui.ShowWindow(w);
        return w;
    }
    // A negative id matches every id. With Command events for ids 5 and 6 in seen, Count(Command)
    // gives 2 and Count(Command, 5) gives 1.
    int Count(EventType type, int id = -1) const {
        int n = 0;
        for (const Event& e : seen) n += e.type == type && (id < 0 || e.id == id);
        return n;
    }
    // Runs while the members still exist, so a Destroy event sent from here can still be recorded.
    void TearDown() override {
        for (WindowHandle w : made) ui.DestroyWindow(w);
    }
};

// The progress window has no owner, yet opens over the main window, where its
// template puts it, not at the corner of the screen.
TEST_F(QtBackend, AnUnownedDialogOpensOverTheMainWindow) {
    WindowHandle w = Make("Lentaro");
    // Away from the screen corner, so that a dialog placed relative to the screen would not pass
    // by chance.
    hooks.TopLevel(w)->move(300, 200);
    const QPoint main = hooks.TopLevel(w)->geometry().topLeft();
    WindowHandle d = Make("StatusDlg");
    // The template position 29, 36 is in dialog units and is converted with the dialog's own font,
    // not the main window's.
    const platform::qt::DialogBaseUnits units = platform::qt::BaseUnitsOf(hooks.TopLevel(d)->font());
    EXPECT_EQ(hooks.TopLevel(d)->pos(), main + QPoint(units.ToPixelsX(29), units.ToPixelsY(36)));
}

// The progress window shows over the main window but leaves the keyboard in
// it, so the menu keys pressed after Rec still reach the program.
TEST_F(QtBackend, TheProgressWindowShowsWithoutTakingTheFocus) {
    WindowHandle w = Make("Lentaro");
    QApplication::processEvents();
    // Without this precondition the last check would prove nothing: the main window must be active
    // before the dialog appears.
    ASSERT_EQ(QApplication::activeWindow(), hooks.TopLevel(w));
    WindowHandle d = Make("StatusDlg");
    QApplication::processEvents();
    EXPECT_TRUE(hooks.TopLevel(d)->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), hooks.TopLevel(w));
}

TEST_F(QtBackend, MainWindowIsLaidOutInDialogUnitsOfItsFont) {
    WindowHandle w = Make("Lentaro");
    // Arial at the desktop's size, never below the template's 8 points.
    QFont arial(QStringLiteral("Arial"));
    // pointSizeF is -1 for a font given in pixels, and the lower bound then applies too: 10 stays
    // 10, while 6 and -1 both become 8.
    arial.setPointSizeF(std::max<qreal>(8, QApplication::font().pointSizeF()));
    arial.setStyleHint(QFont::SansSerif);
    // QFontInfo tells the size of the font really matched, where QFont would only repeat what was
    // asked for.
    EXPECT_EQ(QFontInfo(hooks.TopLevel(w)->font()).pointSizeF(), QFontInfo(arial).pointSizeF());
    // fontconfig must give a metric twin of Arial, or every position shifts.
    const QString family = QFontInfo(arial).family();
    EXPECT_TRUE(family.contains(QLatin1String("Liberation Sans")) || family.contains(QLatin1String("Arial")))
        << family.toStdString();
    // Taken from the font built here rather than the window's, so a window laid out in a wrong
    // font fails the position checks below.
    const platform::qt::DialogBaseUnits units = platform::qt::BaseUnitsOf(arial);

    QWidget* client = hooks.Client(w);
    EXPECT_EQ(client->width(), units.ToPixelsX(174));
    EXPECT_EQ(client->height(), units.ToPixelsY(251));
    struct Expected {
        int id, x, y, w, h;
    };
    // A sample from top to bottom of the window and of several control kinds, as x, y, width and
    // height in dialog units.
    for (const Expected& e : {Expected{ids::kCdPlay, 9, 30, 26, 14}, Expected{ids::kWaveDrop, 113, 159, 26, 14},
                              Expected{ids::kCycleStartField, 32, 71, 36, 12}, Expected{ids::kSectionEndField, 104, 183, 36, 12},
                              Expected{ids::kPositionDisplay, 57, 12, 60, 12},
                              Expected{ids::kLiveSpeedSlider, 28, 83, 106, 14},
                              Expected{ids::kCdWaveform, 4, 113, 166, 28}}) {
        const platform::Rect r = ui.ControlRect(w, e.id);
        EXPECT_EQ(r.left, units.ToPixelsX(e.x)) << e.id;
        EXPECT_EQ(r.top, units.ToPixelsY(e.y)) << e.id;
        // Right and bottom are exclusive, so the plain difference is the size. Width and height
        // are converted on their own, not as the difference of two converted edges, which could
        // round to a pixel more or less.
        EXPECT_EQ(r.right - r.left, units.ToPixelsX(e.w)) << e.id;
        EXPECT_EQ(r.bottom - r.top, units.ToPixelsY(e.h)) << e.id;
    }
    // The track list is as wide as its template, its height is Qt's closed one.
    const platform::Rect list = ui.ControlRect(w, ids::kTrackList);
    EXPECT_EQ(list.right - list.left, units.ToPixelsX(96));
    EXPECT_LT(list.bottom, ui.ControlRect(w, ids::kCycleStartField).top);

    // Its smallest size is the template's, and the lamp's place right of Drop is free of controls.
    QWidget* top = hooks.TopLevel(w);
    // Holds only while the window still has its first size; nothing above may resize it.
    EXPECT_EQ(client->minimumSize(), client->size());
    // A large maximum shows that the window can grow and is not fixed at its minimum.
    EXPECT_GT(top->maximumSize().width(), 4 * top->minimumSize().width());
    const platform::Rect drop = ui.ControlRect(w, ids::kWaveDrop);
    // These offsets are pixels, not dialog units, and match those of the painting test. With
    // drop.right at 200 the lamp covers x 215 to 230, since QRect::right() is inclusive.
    const QRect lamp(drop.right + 15, drop.top + 5, 16, 16);
    EXPECT_LE(lamp.right(), client->width());
    // Walks the ids as plain numbers, so it relies on the controls being numbered consecutively
    // between these two; one numbered outside the range is not checked.
    for (int id = ids::kPositionDisplay; id <= ids::kSectionEndField; ++id) {
        const platform::Rect r = ui.ControlRect(w, id);
        EXPECT_FALSE(lamp.intersects(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top))) << id;
    }

    ui.SetText(w, ids::kStatusBar, "Not Ready");
    EXPECT_EQ(ui.GetText(w, ids::kStatusBar), "Not Ready");
    EXPECT_EQ(top->windowTitle(), QStringLiteral("Lentaro"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // A title's "[*]" is shown as written, not taken for Qt's modified mark.
    ui.SetText(w, 0, "Lentaro - Take [*] 2 [*][*]");
    EXPECT_EQ(ui.GetText(w, 0), "Lentaro - Take [*] 2 [*][*]");
    ASSERT_NE(top->windowHandle(), nullptr);
    // The native title is what the user sees, after Qt has treated the marks: it drops a single
    // "[*]" and turns a pair into one. Handed over unchanged, this text would show as "Lentaro -
    // Take  2 [*]".
    EXPECT_EQ(top->windowHandle()->title(), QStringLiteral("Lentaro - Take [*] 2 [*][*]"));
}

// The Wave Settings dialog grew by a group: in the dialog's own font each
// label, check box and radio button is wide enough for its whole text, and
// the passes list for its widest count.
TEST_F(QtBackend, WaveSettingsTextsFitTheirControls) {
    WindowHandle d = Make("WaveSettings");
    QWidget* top = hooks.TopLevel(d);
    int checked = 0;
    for (QLabel* label : top->findChildren<QLabel*>()) {
        // An empty label has nothing to cut off and would only inflate the count.
        if (label->text().isEmpty()) continue;
        // sizeHint is the width Qt wants for the text in the widget's current font; a narrower
        // control would clip it.
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        ++checked;
    }
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
        ++checked;
    }
    // The lower limit keeps the test from passing when the searches find no widgets at all.
    EXPECT_GE(checked, 11);  // five labels, three push buttons, two radios and the check box
    // The entries go in first because the combo box's size hint depends on them; an empty list
    // would fit any width.
    for (int n = 1; n <= 20; ++n) ui.ListAppend(d, ids::kPassesPerStepList, std::to_string(n));
    auto* passes = qobject_cast<QComboBox*>(hooks.Control(d, ids::kPassesPerStepList));
    ASSERT_NE(passes, nullptr);
    EXPECT_LE(passes->sizeHint().width(), passes->width());
}

// Answering CloseRequest with true keeps the window; declining it lets the backend destroy it. The
// first close therefore gives one CloseRequest and no Destroy, the second gives the Destroy.
TEST_F(QtBackend, CloseBoxAsksTheWindowProcedureFirst) {
    bool defer = true;
    answer = [&](WindowHandle, const Event& e) { return e.type == EventType::CloseRequest && defer; };
    WindowHandle w = Make("Lentaro");
    hooks.TopLevel(w)->close();
    EXPECT_EQ(Count(EventType::CloseRequest), 1);
    EXPECT_EQ(Count(EventType::Destroy), 0);
    EXPECT_EQ(ui.GetText(w, ids::kCdPlay), "Play");  // still there

    defer = false;
    hooks.TopLevel(w)->close();
    EXPECT_EQ(Count(EventType::Destroy), 1);
    EXPECT_EQ(ui.GetText(w, ids::kCdPlay), "");  // the handle is stale now, and harmless
    // Nothing can be read back from a dead window; the call only has to return without harm.
    ui.SetText(w, ids::kCdPlay, "x");
    Event late;
    late.type = EventType::Command;
    late.id = 1;
    ui.PostEvent(w, late);
    // Pumping gives a wrongly queued event the chance to be delivered, so the zero count below
    // means it was dropped.
    ui.PumpEvents();
    EXPECT_EQ(Count(EventType::Command), 0);
    // The window is already gone, so TearDown has nothing left to destroy.
    made.clear();
}

// Qt flips a checkable action when it is triggered. Here the marked item must stay marked and the
// unmarked one unmarked, while each choice still sends exactly one Command; only CheckMenuItem may
// change a mark.
TEST_F(QtBackend, ChoosingACheckedMenuItemLeavesItsMarkToTheProgram) {
    WindowHandle w = Make("Lentaro");
    ui.CheckMenuItem(w, ids::kMenuRealPitch, true);
    hooks.ChooseMenuItem(w, ids::kMenuRealPitch);
    hooks.ChooseMenuItem(w, ids::kMenuOctaveDown);
    EXPECT_TRUE(ui.IsMenuItemChecked(w, ids::kMenuRealPitch));
    EXPECT_FALSE(ui.IsMenuItemChecked(w, ids::kMenuOctaveDown));
    EXPECT_EQ(Count(EventType::Command, ids::kMenuRealPitch), 1);
    EXPECT_EQ(Count(EventType::Command, ids::kMenuOctaveDown), 1);
}

TEST_F(QtBackend, ListsAndRadiosKeepTheStatesTheProgramGivesThem) {
    WindowHandle w = Make("Lentaro");
    ui.ListAppend(w, ids::kTrackList, "Track 1");
    ui.ListAppend(w, ids::kTrackList, "Track 2");
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), -1);  // Qt would select the first
    ui.ListSelect(w, ids::kTrackList, 1);
    // Adding an entry must not disturb the selection already made.
    ui.ListAppend(w, ids::kTrackList, "Track 3");
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), 1);
    // With three entries the valid indexes are 0 to 2; one beyond them clears the selection
    // instead of keeping the old one.
    ui.ListSelect(w, ids::kTrackList, 7);
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), -1);

    // Down in the closed list is a user's choice too.
    ui.ListSelect(w, ids::kTrackList, 0);
    hooks.Key(w, ids::kTrackList, Qt::Key_Down);
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), 1);
    // The count covers everything since Make, so it also proves that the ListAppend and ListSelect
    // calls above sent no Command: only the key did.
    ASSERT_EQ(Count(EventType::Command, ids::kTrackList), 1);
    EXPECT_EQ(seen.back().code, platform::kListSelectionConfirmed);

    WindowHandle d = Make("CDSettings");
    ui.SetCheck(d, ids::kFocusToPauseRadio, true);
    // Qt refuses to uncheck the checked button of an exclusive group, so a plain setChecked(false)
    // would leave it on.
    ui.SetCheck(d, ids::kFocusToPauseRadio, false);  // a stored value outside the pair selects neither
    EXPECT_FALSE(ui.GetCheck(d, ids::kFocusToPauseRadio));
    EXPECT_FALSE(ui.GetCheck(d, ids::kFocusToStopRadio));
}

TEST_F(QtBackend, TabInTheMainWindowMovesOnlyWhereTheFilterSays) {
    WindowHandle w = Make("Lentaro");
    // The filter belongs to Play alone and moves the focus itself. Stop has none, which the second
    // Tab below depends on.
    ui.SetKeyFilter(w, ids::kCdPlay, [&](WindowHandle h, int, const platform::KeyEvent& k) {
        if (k.key == platform::kKeyTab) ui.SetFocus(h, k.shift ? ids::kSectionEndField : ids::kCdStop);
        return true;
    });
    ui.SetFocus(w, ids::kCdPlay);
    hooks.Key(w, ids::kCdPlay, Qt::Key_Tab);
    EXPECT_EQ(ui.FocusedControl(w), ids::kCdStop);

    // Without a filter Qt's chain must not move it either.
    hooks.Key(w, ids::kCdStop, Qt::Key_Tab);
    EXPECT_EQ(ui.FocusedControl(w), ids::kCdStop);

    // Enter on a main-window button clicks it, once.
    hooks.Key(w, ids::kCdStop, Qt::Key_Return);
    EXPECT_EQ(Count(EventType::Command, ids::kCdStop), 1);
    // The count for Stop shows that it was clicked; this total shows that neither the Tabs nor a
    // default button added a Command of their own.
    EXPECT_EQ(Count(EventType::Command), 1);
}

// RunModalDialog blocks until the dialog ends, so each case arms its own input from InitDialog and
// lets it fire inside the modal loop. The result, the dialog's event order and what the owner
// received meanwhile are checked afterwards.
TEST_F(QtBackend, ModalDialogEndsThroughItsProcedureAndGivesTheFocusBack) {
    WindowHandle main = Make("Lentaro");
    // The dialog stays up for about 60 ms, room for some six ticks of 10 ms. Only two are required
    // below, so a slow machine still passes.
    ui.SetTimer(main, 3, 10);
    struct Case {
        const char* how;
        bool procEnds;     // the dialog procedure calls EndDialog on Cancel
        int expected;
    };
    // In the third case the procedure declines Cancel, and the backend must end the dialog itself
    // with the same result.
    for (const Case& c : {Case{"escape", true, ids::kDialogCancel}, Case{"close box", true, ids::kDialogCancel},
                          Case{"escape", false, ids::kDialogCancel}, Case{"ok", true, ids::kDialogOk}}) {
        // Starts the owner's record afresh, so its Timer and FocusGained counts belong to this
        // case alone.
        seen.clear();
        std::vector<Event> dialogSeen;
        const int result = ui.RunModalDialog("CDSettings", main, [&](WindowHandle d, const Event& e) {
            dialogSeen.push_back(e);
            if (e.type == EventType::InitDialog) {
                // The dialog's widget is the timer's context, so the shot is dropped if the dialog
                // goes first. The handle is captured by value because the parameter is gone by the
                // time the timer fires.
                QTimer::singleShot(60, hooks.TopLevel(d), [&, d] {
                    if (std::string(c.how) == "escape") hooks.Key(d, ids::kFocusToPauseRadio, Qt::Key_Escape);
                    else if (std::string(c.how) == "close box") hooks.TopLevel(d)->close();
                    else hooks.Click(d, ids::kDialogOk);
                });
            }
            if (e.type == EventType::Command && c.procEnds && (e.id == ids::kDialogOk || e.id == ids::kDialogCancel)) {
                ui.EndDialog(d, e.id);
                return true;
            }
            return false;
        });
        EXPECT_EQ(result, c.expected) << c.how;
        // Stops here when events are missing, since the next lines index the first two.
        ASSERT_GE(dialogSeen.size(), 2u) << c.how;
        EXPECT_EQ(dialogSeen[0].type, EventType::Create);
        EXPECT_EQ(dialogSeen[1].type, EventType::InitDialog);
        EXPECT_EQ(dialogSeen.back().type, EventType::Destroy) << c.how;
        EXPECT_GE(Count(EventType::Timer, 3), 2) << c.how << ": the owner's timer ran meanwhile";
        EXPECT_GE(Count(EventType::FocusGained), 1) << c.how;
    }
    ui.KillTimer(main, 3);

    // Ended during its initialisation: never shown, result as given.
    const int early = ui.RunModalDialog("WaveSettings", main, [&](WindowHandle d, const Event& e) {
        // The code 7 is neither OK nor Cancel, so it can only come from this call. No input is
        // armed: if the modal loop started regardless, nothing would end it.
        if (e.type == EventType::InitDialog) ui.EndDialog(d, 7);
        return false;
    });
    EXPECT_EQ(early, 7);
}

TEST_F(QtBackend, MessageBoxShowsTextAsGivenAndReturnsTheButtonPressed) {
    WindowHandle main = Make("Lentaro");
    for (MessageAnswer a : {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel}) {
        // Armed before the call, because MessageBox does not return until the box is answered.
        hooks.AnswerNextBox(a, 20);
        EXPECT_EQ(ui.MessageBox(main, "File x exists, overwite?", "Save wave file",
                                platform::MessageButtons::YesNoCancel, platform::MessageIcon::None),
                  a);
    }

    QString text, caption;
    // The starting values differ from the expected ones, so the checks fail if the timer never
    // finds the box.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    // Runs inside the box's own loop, the only time its widget can be inspected; the values are
    // copied out because they are checked after the box has closed.
    QTimer::singleShot(30, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            caption = box->windowTitle();
            format = box->textFormat();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            // Comes after the readings, since the click ends the box.
            box->button(QMessageBox::Ok)->click();
        }
    });
    seen.clear();
    // A file name with markup in it is shown as it is.
    EXPECT_EQ(ui.MessageBox(main, "Could not open <b>a.wav</b>", "Lentaro", platform::MessageButtons::Ok,
                            platform::MessageIcon::Warning),
              MessageAnswer::Ok);
    EXPECT_EQ(text, QStringLiteral("Could not open <b>a.wav</b>"));
    // With AutoText Qt would recognise the tags and show the name in bold without them, even
    // though text() still returned the full string.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(caption, QStringLiteral("Lentaro"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1);
    EXPECT_GE(Count(EventType::FocusGained), 1);
    ASSERT_FALSE(hooks.Boxes().empty());
    EXPECT_EQ(hooks.Boxes().back().owner, main);
}

// The request works both ways: fileName is the suggestion going in and the chosen path coming out,
// and fileTitle is that path without its folder. Each answer is set up before the call that shows
// the dialog.
TEST_F(QtBackend, SaveDialogAddsTheDefaultExtensionAndNeverAsksAboutOverwriting) {
    WindowHandle main = Make("Lentaro");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    platform::SaveDialogRequest request;
    request.filters = {{"Wave Files (*.wav)", "*.wav"}, {"All Files (*.*)", "*.*"}};
    request.defaultExtension = "WAV";
    request.fileName = folder + "/Untitled.wav";

    hooks.AnswerNextSaveDialog(folder + "/take");
    ASSERT_TRUE(ui.SaveFileDialog(main, request));
    // The extension is added in the case given: "take" becomes "take.WAV". A name that has one
    // already, like old.wav below, is left alone.
    EXPECT_EQ(request.fileName, folder + "/take.WAV");
    EXPECT_EQ(request.fileTitle, "take.WAV");
    const platform::qt::ShownSaveDialog& shown = hooks.SaveDialogs().back();
    EXPECT_EQ(shown.initialName, folder + "/Untitled.wav");
    // In Qt "*.*" matches only names with a dot, so the pattern becomes "*" to cover all files, in
    // the visible text as well.
    EXPECT_EQ(shown.nameFilters, (std::vector<std::string>{"Wave Files (*.wav)", "All Files (*)"}));
    EXPECT_EQ(shown.selectedFilter, "Wave Files (*.wav)");
    EXPECT_FALSE(shown.confirmsOverwrite);

    // An existing file is taken as it is: the program asks the question itself.
    QFile existing(dir.filePath(QStringLiteral("old.wav")));
    // The file must really exist, or no overwrite question could arise and the check would be
    // empty.
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    const size_t boxesBefore = hooks.Boxes().size();
    hooks.AnswerNextSaveDialog(folder + "/old.wav");
    ASSERT_TRUE(ui.SaveFileDialog(main, request));
    EXPECT_EQ(request.fileName, folder + "/old.wav");
    EXPECT_EQ(hooks.Boxes().size(), boxesBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // No value stands for a cancelled dialog: the call returns false and the request keeps its
    // previous name.
    hooks.AnswerNextSaveDialog(std::nullopt);
    EXPECT_FALSE(ui.SaveFileDialog(main, request));
    EXPECT_EQ(request.fileName, folder + "/old.wav");
}

TEST_F(QtBackend, PaintTargetCopiesTheLampBitmapOntoTheGreyClientArea) {
    platform::Bitmap* red = ui.LoadBitmap("WAVE_REC_BMP");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(ui.LoadBitmap("NO_SUCH_BMP"), nullptr);
    int x = 0, y = 0;  // where the lamp goes: right of Drop
    answer = [&](WindowHandle h, const Event& e) {
        // All events of the window come through here; only Paint is claimed, the others keep their
        // usual treatment.
        if (e.type != EventType::Paint) return false;
        const platform::Rect drop = ui.ControlRect(h, ids::kWaveDrop);
        x = drop.right + 15;
        y = drop.top + 5;
        ui.DrawBitmap(e.paint, red, x, y);
        return true;
    };
    WindowHandle w = Make("Lentaro");
    // Grabbing renders the widget at once and so sends a Paint, which sets x and y before the
    // pixel checks use them. The bitmap may be deleted only after this, because the paint callback
    // draws from it.
    const QImage image = hooks.Client(w)->grab().toImage();
    ui.DeleteBitmap(red);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(192, 192, 192));
    EXPECT_EQ(image.pixelColor(x + 8, y + 8), QColor(255, 0, 0));  // the middle of the red disc
    EXPECT_EQ(image.pixelColor(x, y), QColor(192, 192, 192));      // its corner is background
    // Two pixels past the last column of a lamp 16 pixels wide: the copy must not spill over or be
    // stretched.
    EXPECT_EQ(image.pixelColor(x + 17, y + 8), QColor(192, 192, 192));
}

TEST_F(QtBackend, HelpViewerShowsTheFileOrItsOwnMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lentaro.hlp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Lentaro Help\n\nPlay a passage slower.\n");
    file.close();

    ui.HelpOpenContents(path.toStdString());
    // The same viewer serves every later call; the pointer is fetched once and each new text is
    // looked for in it.
    platform::qt::HelpViewer* viewer = hooks.Help();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->PlainText().contains(QLatin1String("Play a passage slower.")));

    for (const QString& missing : {dir.filePath(QStringLiteral("gone.hlp")), dir.path() + QStringLiteral("/?")}) {
        ui.HelpOpenContents(missing.toStdString());
        EXPECT_TRUE(viewer->PlainText().contains(QLatin1String("Cannot find the help file"))) << missing.toStdString();
    }
    ui.HelpOpenViewerHelp();
    EXPECT_TRUE(viewer->PlainText().contains(QLatin1String("Using Help")));
    ui.HelpQuit(path.toStdString());
    // Quitting hides the viewer but does not delete it, so the pointer may still be asked.
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(QtBackend, KeyAndButtonStateFollowTheInputWithoutAnXServer) {
    // On X11 the server's state counts, which synthetic Qt input leaves alone.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "the X server answers here";
    WindowHandle w = Make("Lentaro");
    hooks.KeyDown(w, ids::kCdRew, Qt::Key_Space);
    EXPECT_TRUE(ui.IsSpaceDown());
    EXPECT_TRUE(ui.IsPushed(w, ids::kCdRew));
    hooks.KeyUp(w, ids::kCdRew, Qt::Key_Space);
    EXPECT_FALSE(ui.IsSpaceDown());
    EXPECT_FALSE(ui.IsPushed(w, ids::kCdRew));
    // The click belongs to the release of Space; pressing it only pushes the button in.
    EXPECT_EQ(Count(EventType::Command, ids::kCdRew), 1);

    const uint32_t t0 = ui.NowMs();
    qt_test::RunFor(30);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x0000000E is
    // 30. The limit of 25 leaves room for coarse timers.
    EXPECT_GE(ui.NowMs() - t0, 25u);
}

TEST_F(QtBackend, QuitEndsTheLoopWithItsCodeEvenWhenPostedBeforeIt) {
    // No loop is running yet, so the request must be kept until one starts; were it lost, the next
    // line would never return.
    ui.PostQuit(3);
    EXPECT_EQ(ui.RunEventLoop(), 3);
    WindowHandle w = Make("Lentaro");
    answer = [&](WindowHandle, const Event& e) {
        if (e.type == EventType::Timer) ui.PostQuit(0);
        return true;
    };
    ui.SetTimer(w, 4, 10);
    // The result 0 also shows that the earlier code 3 was used up by the first loop.
    EXPECT_EQ(ui.RunEventLoop(), 0);
    // A further tick could post another quit, which might end a later loop of the shared window
    // system.
    ui.KillTimer(w, 4);
}

// Qt keeps override cursors on a stack, so every true needs its false; a null override cursor
// means the stack is empty again.
TEST_F(QtBackend, WaitCursorComesAndGoesInPairs) {
    ui.SetWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ui.SetWaitCursor(false);  // one too many is harmless
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Runs in-process without touching the application: the check comes first.
TEST(QtDisplayCheck, WithoutADisplayTheFactorySaysSoAndMakesNothing) {
    // The value is copied because setenv may invalidate what getenv returned, and had tells an
    // unset variable from an empty one.
    struct Env {
        const char* name;
        std::string saved;
        bool had;
    };
    std::vector<Env> env;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* v = std::getenv(name);
        env.push_back(Env{name, v ? v : "", v != nullptr});
    }
    struct Case {
        const char* platform;  // nullptr: unset
        const char* display;
        const char* wayland;
        const char* problem;   // "" when fine
    };
    const Case cases[] = {
        {"offscreen", nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"xcb", nullptr, nullptr, "DISPLAY is not set"},
        {nullptr, ":987", nullptr, "no X server answers on DISPLAY=:987"},
        {nullptr, nullptr, "lentaro-test-none", "no Wayland compositor answers on WAYLAND_DISPLAY=lentaro-test-none"},
    };
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        bool wayland = false;
        // The platform is passed as an argument, so the variable needs setting only for the
        // factory below. The flag stays false in every row because no compositor answers in any of
        // them.
        EXPECT_EQ(platform::qt::DisplayProblem(c.platform ? c.platform : "", false, &wayland), c.problem);
        EXPECT_FALSE(wayland);
        // The row without a problem stops here: for it the factory would go on and make a second
        // QApplication in this process.
        if (*c.problem) {
            set("QT_QPA_PLATFORM", c.platform);
            int argc = 1;
            char name[] = "lentaro";
            char* argv[] = {name, nullptr};
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(platform::qt::CreateQtWindowSystem(argc, argv), nullptr);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      std::string("lentaro: cannot open a display: ") + c.problem + "\n");
        }
    }
    // Later tests in the same process need the old values; qt_test::Ui() reads QT_QPA_PLATFORM
    // when it is first called.
    for (const Env& e : env) {
        if (e.had) setenv(e.name, e.saved.c_str(), 1);
        else unsetenv(e.name);
    }
}

}  // namespace

namespace {

// On X11 the state is the server's own, at the moment of the call, with no
// event dispatched: run under xvfb-run with QT_QPA_PLATFORM=xcb to include it.
TEST(QtX11Input, SpaceAndLeftButtonAreAskedOfTheServer) {
    // The platform name is known only once the application object exists, so the window system is
    // made before the question.
    qt_test::Ui();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || std::system("command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "needs the xcb platform and xdotool";
    auto& ui = qt_test::Ui();
    ASSERT_EQ(std::system("xdotool keydown space mousedown 1"), 0);
    // These checks are EXPECT, not ASSERT, so that a failure still reaches the release below and
    // leaves no key or button held on the server.
    EXPECT_TRUE(ui.IsSpaceDown());
    EXPECT_TRUE(ui.IsLeftButtonDown());
    ASSERT_EQ(std::system("xdotool keyup space mouseup 1"), 0);
    EXPECT_FALSE(ui.IsSpaceDown());
    EXPECT_FALSE(ui.IsLeftButtonDown());
}

}  // namespace

namespace {

// A menu item with more than one key: the first shown, each one choosing it.
TEST_F(QtBackend, AMenuItemCanHaveAKeyBesidesTheOneShown) {
    WindowHandle w = Make("Lentaro");
    QAction* end = hooks.MenuItem(w, ids::kMenuCycleEndBack);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->text(), QStringLiteral("Cycle End -0.1 s"));
    // The order matters: Qt shows the first shortcut in the menu and merely accepts the rest.
    EXPECT_EQ(end->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Comma),
                                                     QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left)}));
    EXPECT_EQ(hooks.MenuItem(w, ids::kMenuCycleEndOn)->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Period));
}

}  // namespace
