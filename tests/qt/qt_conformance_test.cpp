// SPDX-License-Identifier: GPL-3.0-or-later
// The shared window-system cases on the Qt backend (offscreen).
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <thread>

#include "tests/platform/conformance_cases.h"
#include "tests/qt/qt_test_support.h"

namespace {

using platform::WindowHandle;

// Lets the shared conformance cases drive the Qt backend: the suite at the end is instantiated
// with a driver that turns each abstract user action into calls on the test hooks. Key numbers of
// the platform layer are mapped to Qt's on the way; letters and digits pass through unchanged, as
// Qt numbers them like ASCII capitals and digits, 65 being Key_A. Holding, resizing and dragging
// also run Qt's loop for a while, so timers and posted events take effect before the case looks at
// the result.
Qt::Key QtKeyOf(int key) {
    switch (key) {
    case platform::kKeyTab: return Qt::Key_Tab;
    case platform::kKeyEnter: return Qt::Key_Return;
    case platform::kKeyEscape: return Qt::Key_Escape;
    case platform::kKeySpace: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    default: return static_cast<Qt::Key>(key);
    }
}

class QtDriver {
public:
    QtDriver() : ui_(qt_test::Ui()), hooks_(ui_) {}
    ~QtDriver() { hooks_.ForgetDismissal(); }
    platform::WindowSystem& Ui() { return ui_; }
    void Click(WindowHandle w, int id) { hooks_.Click(w, id); }
    void Hold(WindowHandle w, int id, uint32_t ms) {
        hooks_.Press(w, id);
        qt_test::RunFor(static_cast<int>(ms));
        hooks_.Release(w, id);
    }
    void Type(WindowHandle w, int id, std::string_view text) {
        hooks_.Type(w, id, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    void Key(WindowHandle w, int id, int key, bool shift) {
        if (QWidget* c = hooks_.Control(w, id)) c->setFocus();
        // Qt reports Shift+Tab as a key of its own, Backtab, with Shift still set.
        if (key == platform::kKeyTab && shift) hooks_.Key(w, id, Qt::Key_Backtab, Qt::ShiftModifier);
        else hooks_.Key(w, id, QtKeyOf(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
    }
    void Select(WindowHandle w, int id, int index) { hooks_.PickListEntry(w, id, index); }
    void Drag(WindowHandle w, int id, int value) { hooks_.DragSlider(w, id, value); }
    bool ChooseMenu(WindowHandle w, int id) {
        QAction* a = hooks_.MenuItem(w, id);
        if (!a || !a->isEnabled()) return false;
        hooks_.ChooseMenuItem(w, id);
        return true;
    }
    // Blocks the thread without running Qt's loop, so timers fall due but are not delivered until
    // events are next processed.
    void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void AnswerNextBoxAfter(uint32_t ms) { hooks_.AnswerNextBox(platform::MessageAnswer::Ok, static_cast<int>(ms)); }
    void Resize(WindowHandle w, int width, int height) {
        QWidget* top = hooks_.TopLevel(w);
        // The size asked for is the client's, so the top level changes by the difference: with a
        // top of 400 by 330 and a client of 400 by 300, asking for 500 by 400 makes the top 500 by
        // 430.
        top->resize(top->size() + (QSize(width, height) - hooks_.Client(w)->size()));
        qt_test::RunFor(10);
    }
    // Mouse events as Qt hands them to the strip, moved in steps.
    void DragWaveform(WindowHandle w, int id, int fromX, int toX) {
        QWidget* strip = hooks_.Control(w, id);
        if (!strip) return;
        const int y = strip->height() / 2;
        auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
            const QPointF local(x, y);
            QMouseEvent e(type, local, strip->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(strip, &e);
        };
        send(QEvent::MouseButtonPress, fromX, Qt::LeftButton);
        // Multiplying before dividing makes the last step land exactly on toX: from 10 to 50 the
        // moves go to 15, 20 and so on up to 50.
        for (int i = 1; i <= 8; ++i) send(QEvent::MouseMove, fromX + (toX - fromX) * i / 8, Qt::LeftButton);
        // The buttons argument is the state after the event, hence none on release.
        send(QEvent::MouseButtonRelease, toX, Qt::NoButton);
        qt_test::RunFor(5);
    }
    std::pair<int, int> ClientSize(WindowHandle w) {
        const QSize s = hooks_.Client(w)->size();
        return {s.width(), s.height()};
    }

private:
    platform::qt::QtWindowSystem& ui_;
    platform::qt::QtTestHooks hooks_;
};

}  // namespace

namespace conformance {
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, WindowSystemConformance, QtDriver);
}
