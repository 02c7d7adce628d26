// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The space bar and the left mouse button as the X server sees them at the
// moment of the call (XWayland on Wayland desktops), and the display check that
// runs before Qt could abort for want of one. X11's headers stay in the .cpp:
// their macros clash with Qt's names.
#include <memory>
#include <string>

namespace platform::qt {

class X11InputState {
public:
    // nullptr when no X server answers on $DISPLAY.
    static std::unique_ptr<X11InputState> Connect();
    ~X11InputState();

    bool SpaceDown();
    bool LeftButtonDown();

private:
    X11InputState() = default;
    void* display_ = nullptr;
    unsigned spaceKeycode_ = 0;
};

// Empty when Qt can open the platform it is about to use; otherwise why not.
// `platformName` is the requested platform (QT_QPA_PLATFORM or -platform), may
// be empty; then `*chooseWayland` tells whether Qt must be sent to Wayland
// (no X server, a compositor, and Qt's Wayland plugin installed).
std::string DisplayProblem(const std::string& platformName, bool waylandPlugin, bool* chooseWayland);

}  // namespace platform::qt
