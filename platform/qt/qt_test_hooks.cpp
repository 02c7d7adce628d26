/*
 * Drives the real widgets of a window system as a user would and reads back their state. A window
 * handle and a control id are looked up in the shared implementation, then synthetic mouse and key
 * events pass through the application's own delivery, so the command wiring runs as it does in
 * use. Menu items and list entries are triggered on the object itself instead. Scripted answers to
 * message boxes and Save dialogs are queued in the same implementation, which also keeps the
 * record of those shown. A lookup that finds nothing gives null, and input for it is dropped.
 */
#include "platform/qt/qt_test_hooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/qtestspontaneevent.h>

#include "platform/qt/qt_window_system_impl.h"

namespace platform::qt {

namespace {

// Delivered as the window system delivers real input, so focus on click and
// the filters behave as they do for a user.
void SendSpontaneous(QWidget* target, QEvent& e) {
    QSpontaneKeyEvent::setSpontaneous(&e);
    // notify() is called directly because sendEvent() would clear the spontaneous flag just set.
    QCoreApplication::instance()->notify(target, &e);
}

void Mouse(QWidget* c, QEvent::Type type) {
    if (!c) return;
    const QPointF local = c->rect().center();
    const QPointF scene = c->mapTo(c->window(), local.toPoint());
    const QPointF global = c->mapToGlobal(local.toPoint());
    // Qt's buttons() describes the state after the event: a press already includes the left
    // button, a release no longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, local, scene, global, Qt::LeftButton, held, Qt::NoModifier);
    SendSpontaneous(c, e);
}

void KeyEvent(QWidget* c, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
    if (!c) return;
    QKeyEvent e(type, key, mods, text);
    SendSpontaneous(c, e);
}

QString TextOf(Qt::Key key) {
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Tab) return QStringLiteral("\t");
    // Key codes here are the upper-case characters, so Key_A (0x41) gives "a", even when Shift is
    // among the modifiers. Keys outside the range, such as the arrows, carry no text.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return QString(QChar(key)).toLower();
    return {};
}

// Qt's codes for printable ASCII equal the upper-case character: 'a' becomes 0x41, Key_A. Anything
// beyond, such as 'é', is Key_unknown and reaches an edit through the event's text alone.
Qt::Key KeyOf(QChar ch) {
    const QChar upper = ch.toUpper();
    if (upper.unicode() >= 0x20 && upper.unicode() <= 0x7E) return static_cast<Qt::Key>(upper.unicode());
    return Qt::Key_unknown;
}

}  // namespace

QWidget* QtTestHooks::TopLevel(WindowHandle w) {
    QtWindow* win = system_.d_->Find(w);
    return win ? win->top : nullptr;
}

QWidget* QtTestHooks::Client(WindowHandle w) {
    QtWindow* win = system_.d_->Find(w);
    return win ? win->client : nullptr;
}

QWidget* QtTestHooks::Control(WindowHandle w, int id) { return system_.d_->Control(w, id); }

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

// Each half looks the control up by its handle again, so no widget pointer is held across whatever
// the press sets off.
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

void QtTestHooks::Type(WindowHandle w, int id, const QString& text) {
    QWidget* c = Control(w, id);
    if (!c || !c->isEnabled()) return;
    c->setFocus(Qt::TabFocusReason);
    // Typing then replaces the old contents; an empty text sends no keys and leaves them selected.
    if (auto* edit = qobject_cast<QLineEdit*>(c)) edit->selectAll();
    for (const QChar ch : text) {
        const Qt::Key key = KeyOf(ch);
        const Qt::KeyboardModifiers mods = ch.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        // The character itself is passed, not TextOf(key), which would turn 'A' into "a".
        KeyEvent(c, QEvent::KeyPress, key, mods, QString(ch));
        KeyEvent(c, QEvent::KeyRelease, key, mods, QString(ch));
    }
}

void QtTestHooks::PickListEntry(WindowHandle w, int id, int index) {
    auto* list = qobject_cast<QComboBox*>(Control(w, id));
    if (!list || !list->isEnabled() || index < 0 || index >= list->count()) return;
    list->setFocus(Qt::MouseFocusReason);
    // What the dropped list does when the user clicks an entry.
    list->setCurrentIndex(index);
    // setCurrentIndex() does not emit activated(), the signal Build connects to the list's
    // command, so it is emitted by hand. Picking the entry already current sends the command as
    // well.
    emit list->activated(index);
}

void QtTestHooks::ChooseMenuItem(WindowHandle w, int id) {
    if (QAction* a = MenuItem(w, id)) a->trigger();
}

// Answers are added at the back, so several calls keep their order.
void QtTestHooks::AnswerNextBox(MessageAnswer answer, int afterMs) {
    system_.d_->boxAnswers.push_back(ScriptedBox{answer, afterMs});
}

void QtTestHooks::AnswerNextSaveDialog(std::optional<std::string> typedName, int afterMs) {
    system_.d_->saveAnswers.push_back(ScriptedSave{std::move(typedName), afterMs});
}

// This is the live record, not a copy: later boxes appear through the same reference, and adding
// them may invalidate references to its elements.
const std::vector<ShownBox>& QtTestHooks::Boxes() { return system_.d_->boxes; }

const std::vector<ShownSaveDialog>& QtTestHooks::SaveDialogs() { return system_.d_->saveDialogs; }

}  // namespace platform::qt
