// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the Qt backend: one window built from a template, and the widgets
// that route Qt's events to its window procedure. Not for the engines.
#include <QDialog>
#include <QFont>
#include <QMainWindow>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/qt_window_system.h"
#include "resources/templates.h"

class QAction;
class QLabel;
class QTimer;

namespace platform::qt {

struct QtWindow;

// Where the widgets send what they see; the window system implements it.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    // Runs the window procedure, then the default handling if it declined.
    virtual void Deliver(QtWindow* w, const Event& e) = 0;
    virtual void Paint(QtWindow* w, QPainter& painter) = 0;
};

// The client area: the controls' parent, painted through the window procedure.
class ClientArea : public QWidget {
public:
    ClientArea(QtWindow* window, QWidget* parent);
    QtWindow* window;  // null once the window is destroyed

    // A window that grows: where each control sits at the template's size.
    void Place(QWidget* control, const Rect& atTemplate, bool growingText);
    void SetTemplateSize(int width, int height);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // The main window's focus ring belongs to the program, so Qt moves no focus
    // there on Tab, nor when the focused control is disabled.
    bool focusNextPrevChild(bool next) override;

private:
    struct Placed {
        QWidget* control;
        Rect atTemplate;
        bool growingText;
        QFont font;  // its font at the template's size
    };
    void LayOut();
    std::vector<Placed> placed_;
    int templateW_ = 0, templateH_ = 0;
};

// A ring drawn around the control that has the keyboard focus, over every
// control of the client area, so each stop of the Tab ring can be seen
// whatever the style draws (or does not) for a focused button or box.
class FocusFrame : public QWidget {
public:
    FocusFrame(QtWindow* window, QWidget* client);
    QtWindow* window;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// A plain window: menu bar, client area, status bar. Its close box asks the
// window procedure first, which may defer the close.
class MainFrame : public QMainWindow {
public:
    explicit MainFrame(QtWindow* window);
    QtWindow* window;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool focusNextPrevChild(bool) override { return false; }
    // Files and folders from a file manager: the first local one is handed on.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

// A dialog or the progress window: closing it or pressing Escape is the
// command of its Cancel button (id 2); only EndDialog or DestroyWindow end it.
class DialogFrame : public QDialog {
public:
    DialogFrame(QtWindow* window, QWidget* parent);
    QtWindow* window;

    void accept() override {}
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

struct QtWindow {
    WindowEvents* events = nullptr;
    const WindowTemplate* tpl = nullptr;
    bool dialog = false;   // gets InitDialog; close and Escape are Command 2
    bool modal = false;    // run by RunModalDialog
    bool alive = true;     // false from DestroyWindow on; the handle is then stale
    bool ended = false;    // EndDialog was called
    int endResult = 0;
    QWidget* top = nullptr;
    ClientArea* client = nullptr;
    QLabel* statusBar = nullptr;  // id 2 of a window with a status bar
    FocusFrame* focusFrame = nullptr;  // windows that grow
    std::map<int, QWidget*> controls;
    std::map<int, QAction*> menuItems;
    std::map<int, std::unique_ptr<QTimer>> timers;
    std::map<int, KeyFilter> keyFilters;
    std::shared_ptr<WindowProc> proc;

    WindowHandle Handle() { return reinterpret_cast<WindowHandle>(this); }
    QWidget* Control(int id) const {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : it->second;
    }
};

// Hands an event to a window still in use; false when it is gone.
bool Send(QtWindow* w, EventType type, int id = 0, int code = 0);

}  // namespace platform::qt
