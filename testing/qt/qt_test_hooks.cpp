// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/qt/qt_test_hooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/qt/qt_window_system_impl.h"

namespace platform::qt {

namespace {

// Delivered as the window system delivers real input, so focus on click and
// the filters behave as they do for a user.
void SendSpontaneous(QWidget* target, QEvent& e) {
    // sendEvent() would clear the spontaneous flag again, so the event goes straight to notify().
    // Delivery is synchronous, which lets callers keep the event on the stack.
    QSpontaneKeyEvent::setSpontaneous(&e);
    QCoreApplication::instance()->notify(target, &e);
}

// Without a point the middle of the widget is hit. A null widget is ignored, so callers can pass
// on a failed lookup.
void Mouse(QWidget* c, QEvent::Type type, std::optional<QPoint> at = std::nullopt) {
    if (!c) return;
    const QPointF local = at ? QPointF(*at) : c->rect().center();
    const QPointF scene = c->mapTo(c->window(), local.toPoint());
    const QPointF global = c->mapToGlobal(local.toPoint());
    // Qt reports the buttons still held after the event: none on a release, the left one on a
    // press or move. A move in turn names no button as its cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, scene, global, button, held, Qt::NoModifier);
    SendSpontaneous(c, e);
}

void KeyEvent(QWidget* c, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    if (!c) return;
    QKeyEvent e(type, key, mods, text);
    SendSpontaneous(c, e);
}

// Space is tested first because it also lies in the printable range. Qt's letter keys carry
// upper-case codes, so Key_A gives "a", whatever modifiers go with it. Keys without text, such as
// the arrows, give an empty string.
QString TextOf(Qt::Key key) {
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab) return QStringLiteral("\t");
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(key)).toLower();
    return {};
}

// For printable ASCII Qt's key codes equal the upper-case character: 'a' becomes 0x41, which is
// Key_A. For other characters the event's text alone tells what was typed.
Qt::Key KeyOf(QChar ch) {
    const QChar upper = ch.toUpper();
    if (upper.unicode() >= 0x20 && upper.unicode() <= 0x7E) return static_cast<Qt::Key>(upper.unicode());
    return Qt::Key_unknown;
}

}  // namespace

// Records every box and Save dialog and answers the next ones as the test
// queued, by pressing their buttons once their own loop runs.
class ScriptedModals final : public ModalWatcher {
public:
    // The delay counts from the moment the box opens, not from when the answer was queued.
    struct BoxAnswer {
        MessageAnswer answer;
        int afterMs;
    };
    struct SaveAnswer {
        std::optional<std::string> typedName;
        int afterMs;
    };

    // Answers are used up in the order queued, with boxes and Save dialogs counted apart. One that
    // opens with its queue empty is recorded and left open.
    std::deque<BoxAnswer> boxAnswers;
    std::deque<SaveAnswer> saveAnswers;
    std::vector<ShownBox> boxes;
    std::vector<ShownSaveDialog> saveDialogs;

    void BoxOpening(QMessageBox& opening, const ShownBox& shown) override {
        boxes.push_back(shown);
        if (boxAnswers.empty()) return;
        const BoxAnswer script = boxAnswers.front();
        boxAnswers.pop_front();
        // The box is also the timer's context object, so if it is destroyed before the delay is
        // over, the answer is dropped and not run on a dead box.
        QPointer<QMessageBox> box = &opening;
        QTimer::singleShot(script.afterMs, box.data(), [box, script] {
            const QMessageBox::StandardButton which = script.answer == MessageAnswer::Yes      ? QMessageBox::Yes
                                                      : script.answer == MessageAnswer::No     ? QMessageBox::No
                                                      : script.answer == MessageAnswer::Cancel ? QMessageBox::Cancel
                                                                                               : QMessageBox::Ok;
            // A box without the wanted button is closed as cancelled, so that its loop ends and
            // the test goes on.
            if (QAbstractButton* b = box->button(which)) b->click();
            else box->done(QMessageBox::Cancel);
        });
    }

    void SaveDialogOpening(QFileDialog& opening, const ShownSaveDialog& shown) override {
        saveDialogs.push_back(shown);
        if (saveAnswers.empty()) return;
        const SaveAnswer script = saveAnswers.front();
        saveAnswers.pop_front();
        QPointer<QFileDialog> dialog = &opening;
        QTimer::singleShot(script.afterMs, dialog.data(), [dialog, script] {
            if (!script.typedName) {
                dialog->reject();
                return;
            }
            dialog->selectFile(QString::fromStdString(*script.typedName));
            // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the
            // file dialog's own version still runs.
            static_cast<QDialog*>(dialog.data())->accept();  // as the Save button does
        });
    }
};

// The first hooks on a system install the script; later ones share it.
QtTestHooks::QtTestHooks(QtWindowSystem& system) : system_(system) { Script(); }

void QtTestHooks::ForgetDismissal() { system_.d_->dismissed = false; }

// The script belongs to the system, not to these hooks, so queued answers and the trail outlast
// them. The cast is unchecked: the watcher has to be a ScriptedModals, which holds as long as
// nothing else installs another kind.
ScriptedModals& QtTestHooks::Script() {
    std::unique_ptr<ModalWatcher>& watcher = system_.d_->modalWatcher;
    if (!watcher) watcher = std::make_unique<ScriptedModals>();
    return static_cast<ScriptedModals&>(*watcher);
}

QWidget* QtTestHooks::TopLevel(WindowHandle w) {
    QtWindow* win = system_.d_->Find(w);
    return win ? win->top : nullptr;
}

QWidget* QtTestHooks::Client(WindowHandle w) {
    QtWindow* win = system_.d_->Find(w);
    return win ? win->client : nullptr;
}

QWidget* QtTestHooks::Control(WindowHandle w, int id) { return system_.d_->Control(w, id); }

// Uses find() so that asking for an unknown id adds no empty entry to the map.
QAction* QtTestHooks::MenuItem(WindowHandle w, int id) {
    QtWindow* win = system_.d_->Find(w);
    if (!win) return nullptr;
    auto it = win->menuItems.find(id);
    return it == win->menuItems.end() ? nullptr : it->second;
}

HelpViewer* QtTestHooks::Help() { return system_.d_->help.get(); }

void QtTestHooks::Press(WindowHandle w, int id) { Mouse(Control(w, id), QEvent::MouseButtonPress); }

void QtTestHooks::Release(WindowHandle w, int id) {
    QWidget* c = Control(w, id);
    Mouse(c, QEvent::MouseButtonRelease);
    // A press on a drop-down list opens it; the click alone only focuses it.
    if (auto* list = qobject_cast<QComboBox*>(c)) list->hidePopup();
}

// Each half looks the control up anew, because handling the press may have changed the window.
void QtTestHooks::Click(WindowHandle w, int id) {
    Press(w, id);
    Release(w, id);
}

void QtTestHooks::KeyDown(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods) {
    KeyEvent(Control(w, id), QEvent::KeyPress, key, mods, TextOf(key));
}

void QtTestHooks::KeyUp(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods) {
    KeyEvent(Control(w, id), QEvent::KeyRelease, key, mods, TextOf(key));
}

void QtTestHooks::Key(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods) {
    KeyDown(w, id, key, mods);
    KeyUp(w, id, key, mods);
}

// The old text of a line edit is selected first, so the first character typed replaces it. An
// empty text sends no key and leaves the old content in place.
void QtTestHooks::Type(WindowHandle w, int id, const QString& text) {
    QWidget* c = Control(w, id);
    if (!c || !c->isEnabled()) return;
    c->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->selectAll();
    for (const QChar ch : text) {
        const Qt::Key key = KeyOf(ch);
        // Only upper-case letters get Shift: 'A' is sent as Key_A with Shift, '!' without it.
        const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        KeyEvent(c, QEvent::KeyPress, key, mods, QString(ch));
        KeyEvent(c, QEvent::KeyRelease, key, mods, QString(ch));
    }
}

void QtTestHooks::DragSlider(WindowHandle w, int id, int value) {
    auto* slider = qobject_cast<QSlider*>(Control(w, id));
    if (!slider || !slider->isEnabled()) return;
    // Where the thumb's middle is for a value, as the style lays it out.
    const int thumb = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    // The thumb's left edge travels over the width less the thumb, and half a thumb leads to its
    // middle. With width 110, thumb 10 and range 0 to 100, the value 30 lies at 30 + 5 = 35.
    const auto centre = [&](int v) {
        return QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), v, slider->width() - thumb) +
               thumb / 2;
    };
    const int y = slider->height() / 2;
    // The press has to land on the thumb where it is now; on the groove it would not start a drag.
    int x = centre(slider->value());
    const int to = centre(std::clamp(value, slider->minimum(), slider->maximum()));
    Mouse(slider, QEvent::MouseButtonPress, QPoint(x, y));
    // Single steps end exactly on the target. If the thumb is already there, only the press and
    // the release are sent.
    while (x != to) {
        x += x < to ? 1 : -1;
        Mouse(slider, QEvent::MouseMove, QPoint(x, y));
    }
    Mouse(slider, QEvent::MouseButtonRelease, QPoint(x, y));
}

void QtTestHooks::PickListEntry(WindowHandle w, int id, int index) {
    auto* list = qobject_cast<QComboBox*>(Control(w, id));
    if (!list || !list->isEnabled() || index < 0 || index >= list->count()) return;
    list->setFocus(Qt::MouseFocusReason);
    // What the dropped list does when the user clicks an entry.
    list->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), so it is emitted by hand. It comes
    // second, so that handlers read the new entry, and also when the same entry is picked again.
    emit list->activated(index);
}

void QtTestHooks::ChooseMenuItem(WindowHandle w, int id) {
    // Triggers the action directly, without opening the menu.
    if (QAction* a = MenuItem(w, id)) a->trigger();
}

void QtTestHooks::AnswerNextBox(MessageAnswer answer, int afterMs) {
    Script().boxAnswers.push_back(ScriptedModals::BoxAnswer{answer, afterMs});
}

void QtTestHooks::AnswerNextSaveDialog(std::optional<std::string> typedName, int afterMs) {
    Script().saveAnswers.push_back(ScriptedModals::SaveAnswer{std::move(typedName), afterMs});
}

// A reference to the live trail: boxes shown later appear in it, and its growth may invalidate
// references to single entries.
const std::vector<ShownBox>& QtTestHooks::Boxes() { return Script().boxes; }

const std::vector<ShownSaveDialog>& QtTestHooks::SaveDialogs() { return Script().saveDialogs; }

}  // namespace platform::qt
