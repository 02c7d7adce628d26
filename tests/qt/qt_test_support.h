// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one Qt window system of a test process (QT_QPA_PLATFORM=offscreen is set
// by CTest), installed as platform::Ui(), with its test hooks.
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

#include "platform/qt/qt_window_system.h"
#include "testing/qt/qt_test_hooks.h"

namespace qt_test {

inline platform::qt::QtWindowSystem& Ui() {
    // Made once and kept to the end: a QApplication is made once per process.
    static platform::qt::QtWindowSystem* system = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_qt";
        static char* argv[] = {name, nullptr};
        return platform::qt::CreateQtWindowSystem(argc, argv).release();
    }();
    platform::InstallWindowSystem(system);
    return *system;
}

inline platform::qt::QtTestHooks Hooks() { return platform::qt::QtTestHooks(Ui()); }

// Lets Qt run its own loop for `ms` of real time: timers and posted events run.
inline void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace qt_test
