// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state of the Qt window system, shared by its source files and its test
// hooks. Not for the engines.
#include <QApplication>
#include <QImage>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/qt_help_viewer.h"
#include "platform/qt/qt_shown_modals.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/qt_x11_input.h"

class QDialog;
class QFileDialog;
class QMessageBox;
class QPainter;

namespace platform::qt {

inline QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// A square picture of the resources (0xRRGGBB pixels, row by row).
QImage ImageOf(const unsigned* pixels, int size);

// What a Paint event's target points to.
struct QtPaintTarget {
    QPainter* painter;
};

// Receives the events posted from any thread, on the UI thread, in order.
class PostedEventReceiver : public QObject {
public:
    explicit PostedEventReceiver(WindowEvents* target) : target_(target) {}
    bool event(QEvent* e) override;
    static QEvent::Type Type();

private:
    WindowEvents* target_;
};

// Space bar and left button as Qt saw them, for platforms without an X server.
class InputTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool spaceDown = false;
    bool leftDown = false;
};

// Runs a control's key filter before the control sees the key.
class ControlKeyFilter : public QObject {
public:
    ControlKeyFilter(QtWindow* window, int id, QObject* parent) : QObject(parent), window_(window), id_(id) {}
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QtWindow* window_;
    int id_;
};

// Told of every message box and Save dialog as it opens, before its own loop
// runs. The test hooks install one that records them and answers them; the
// program has none.
class ModalWatcher {
public:
    virtual ~ModalWatcher() = default;
    virtual void BoxOpening(QMessageBox& box, const ShownBox& shown) = 0;
    virtual void SaveDialogOpening(QFileDialog& dialog, const ShownSaveDialog& shown) = 0;
};

struct QtWindowSystem::Impl : WindowEvents {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<PostedEventReceiver> receiver;
    std::unique_ptr<InputTracker> tracker;
    std::unique_ptr<X11InputState> x11;
    std::unique_ptr<HelpViewer> help;
    std::map<QtWindow*, std::unique_ptr<QtWindow>> windows;  // until the widgets are gone
    std::set<QtWindow*> live;                                // handles that may be used
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int waitCursorDepth = 0;
    bool quitPosted = false;
    int quitCode = 0;

    std::unique_ptr<ModalWatcher> modalWatcher;
    std::map<int, std::unique_ptr<QSocketNotifier>> watches;  // by descriptor

    // The boxes and dialogs whose own loops run now, innermost last, each with
    // what ends it as Escape would; and whether the program is closing, so
    // that none is shown again.
    struct RunningModal {
        QDialog* dialog;
        QtWindow* window;  // a template dialog, which ends with 2; else null
    };
    std::vector<RunningModal> modals;
    bool dismissed = false;
    // Runs `dialog`'s loop, listed in `modals` meanwhile; its exec() result.
    int ExecModal(QDialog& dialog, QtWindow* window);

    QtWindow* Find(WindowHandle h) const {
        auto* w = reinterpret_cast<QtWindow*>(h);
        return live.count(w) ? w : nullptr;
    }
    QWidget* Control(WindowHandle h, int id) const {
        QtWindow* w = Find(h);
        return w ? w->Control(id) : nullptr;
    }

    QtWindow* Build(const WindowTemplate& t, QtWindow* owner, WindowProc proc);
    void Destroy(QtWindow* w);
    bool Dispatch(QtWindow* w, const Event& e);
    void Deliver(QtWindow* w, const Event& e) override;
    void Paint(QtWindow* w, QPainter& painter) override;
    void FocusBackTo(WindowHandle owner);
};

}  // namespace platform::qt
