// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt window system itself: the QApplication, made only when a display can
// be had, the parts it runs on, and teardown. Windows, controls, events and
// boxes are in qt_windows, qt_template_widgets, qt_controls, qt_event_loop, qt_boxes.
#include "platform/qt/qt_window_system.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/qt_window_system_impl.h"

namespace platform::qt {

namespace {

// The loop stops one short of the end, so argv[i + 1] exists and a trailing "-platform" without a
// value is ignored. The option beats the environment.
std::string RequestedPlatform(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0) return argv[i + 1];
    const char* env = std::getenv("QT_QPA_PLATFORM");
    return env ? env : "";
}

// Looks for the plugin's file without loading it.
bool WaylandPluginInstalled() {
    const QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/");
    return QFileInfo::exists(dir + QStringLiteral("libqwayland-generic.so"));
}

}  // namespace

QtWindowSystem::QtWindowSystem() : d_(std::make_unique<Impl>()) {}

// The widgets' pointers are copied first, and the QtWindow objects stay in `windows` until their
// widgets are deleted.
QtWindowSystem::~QtWindowSystem() {
    d_->help.reset();
    std::vector<QWidget*> tops;
    for (auto& [w, holder] : d_->windows) tops.push_back(w->top);
    // From here Find() returns null for any handle, so a call made while the widgets are deleted
    // does nothing.
    d_->live.clear();
    for (QWidget* top : tops) delete top;
    d_->windows.clear();
    d_->tracker.reset();
    d_->receiver.reset();
    // After the widgets, which must not outlive the QApplication.
    d_->app.reset();
}

std::unique_ptr<QtWindowSystem> CreateQtWindowSystem(int& argc, char** argv) {
    bool chooseWayland = false;
    const std::string problem = DisplayProblem(RequestedPlatform(argc, argv), WaylandPluginInstalled(), &chooseWayland);
    // Only Wayland answers: Qt would try X first and abort.
    if (chooseWayland) qputenv("QT_QPA_PLATFORM", "wayland");
    if (!problem.empty()) {
        std::fprintf(stderr, "lentaro: cannot open a display: %s\n", problem.c_str());
        return nullptr;
    }

    // make_unique cannot reach the private constructor; this friend function can.
    std::unique_ptr<QtWindowSystem> system(new QtWindowSystem);
    QtWindowSystem::Impl& d = *system->d_;
    d.app = std::make_unique<QApplication>(argc, argv);
    // Otherwise Qt would leave the event loop by itself when the last visible window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Lentaro"));
    if (const IconResource* icon = FindIconResource("Lentaro"))
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ImageOf(icon->pixels, icon->size))));
    d.receiver = std::make_unique<PostedEventReceiver>(&d);
    d.tracker = std::make_unique<InputTracker>();
    // A filter on the application object sees events before the objects they are meant for.
    d.app->installEventFilter(d.tracker.get());
    const QString name = QGuiApplication::platformName();
    // Connect() may still give null, and x11 then stays empty, as it does on "offscreen".
    if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland"))) d.x11 = X11InputState::Connect();
    return system;
}

}  // namespace platform::qt
