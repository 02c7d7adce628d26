// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Qt backend's tests need beyond the window system itself: the widgets
// behind a handle, user input delivered as Qt events (through the same filters
// and handlers a real press goes through), scripted answers for the boxes and
// the Save dialog, and the trail of the boxes shown. The scripts and the trail
// live here, watching the production boxes from outside; the program has none.
#include <QString>
#include <Qt>

#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_shown_modals.h"
#include "platform/qt/qt_window_system.h"

class QAction;
class QWidget;

namespace platform::qt {

class HelpViewer;
class ScriptedModals;

class QtTestHooks {
public:
    // From the first hooks on, every box and Save dialog of the system is recorded.
    explicit QtTestHooks(QtWindowSystem& system);

    QWidget* TopLevel(WindowHandle w);
    QWidget* Client(WindowHandle w);
    QWidget* Control(WindowHandle w, int id);
    QAction* MenuItem(WindowHandle w, int id);
    HelpViewer* Help();

    // Mouse on the middle of a control: press, release, or both.
    void Press(WindowHandle w, int id);
    void Release(WindowHandle w, int id);
    void Click(WindowHandle w, int id);
    // A key pressed and released on a control, as if it had the focus.
    void KeyDown(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void KeyUp(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Key(WindowHandle w, int id, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void Type(WindowHandle w, int id, const QString& text);
    // The user drags a slider's thumb to where `value` lies, the mouse
    // passing every pixel between.
    void DragSlider(WindowHandle w, int id, int value);
    // The user picks an entry of a drop-down list.
    void PickListEntry(WindowHandle w, int id, int index);
    // The user chooses a menu item.
    void ChooseMenuItem(WindowHandle w, int id);

    // The next box shown is answered after `afterMs` of real time, with the
    // button of that answer, while its own loop runs.
    void AnswerNextBox(MessageAnswer answer, int afterMs = 0);
    // The next Save dialog: the name typed (accepted) or nullopt (cancelled).
    void AnswerNextSaveDialog(std::optional<std::string> typedName, int afterMs = 0);
    // Boxes and dialogs show again after DismissModals: a test's closing is over.
    void ForgetDismissal();
    const std::vector<ShownBox>& Boxes();
    const std::vector<ShownSaveDialog>& SaveDialogs();

private:
    ScriptedModals& Script();
    QtWindowSystem& system_;
};

}  // namespace platform::qt
