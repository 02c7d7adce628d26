// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_x11_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>

namespace platform::qt {

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Opens a real connection and closes it again, because DISPLAY can be set while no server runs
// there.
bool XServerAnswers(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// An absolute name is used as it is; "wayland-0" becomes $XDG_RUNTIME_DIR/wayland-0. The path is
// checked, but no connection is made.
bool WaylandSocketExists(const std::string& name) {
    if (name.empty()) return false;
    if (name[0] == '/') return std::filesystem::exists(name);
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && std::filesystem::exists(runtime + "/" + name);
}

}  // namespace

// A connection of its own, apart from Qt's, closed by the destructor. The keycode is looked up
// once, here.
std::unique_ptr<X11InputState> X11InputState::Connect() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    std::unique_ptr<X11InputState> state(new X11InputState);
    state->display_ = d;
    state->spaceKeycode_ = XKeysymToKeycode(d, XK_space);
    return state;
}

X11InputState::~X11InputState() {
    if (display_) XCloseDisplay(Dpy(display_));
}

bool X11InputState::SpaceDown() {
    char keys[32] = {};
    XQueryKeymap(Dpy(display_), keys);
    // The 32 bytes hold one bit per keycode: keycode 65 is byte 8, bit 1. Keycode 0 means that no
    // key gives a space.
    const unsigned k = spaceKeycode_;
    return k != 0 && k < 256 && (keys[k / 8] & (1 << (k % 8))) != 0;
}

bool X11InputState::LeftButtonDown() {
    Display* d = Dpy(display_);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return (mask & Button1Mask) != 0;
}

std::string DisplayProblem(const std::string& platformName, bool waylandPlugin, bool* chooseWayland) {
    *chooseWayland = false;
    const std::string display = Env("DISPLAY");
    const std::string wayland = Env("WAYLAND_DISPLAY");
    // Prefixes are compared, so "wayland-egl" counts as Wayland too.
    const bool xcb = platformName.rfind("xcb", 0) == 0;
    const bool wl = platformName.rfind("wayland", 0) == 0;
    // Platforms that draw into memory or a framebuffer need no display server.
    if (!platformName.empty() && !xcb && !wl) return "";
    if (xcb) {
        if (display.empty()) return "DISPLAY is not set";
        return XServerAnswers(display) ? "" : "no X server answers on DISPLAY=" + display;
    }
    if (wl) {
        // An explicit request falls back to Wayland's default socket name. Without a request,
        // further down, an empty WAYLAND_DISPLAY counts as no compositor.
        const std::string socket = wayland.empty() ? "wayland-0" : wayland;
        return WaylandSocketExists(socket) ? "" : "no Wayland compositor answers on WAYLAND_DISPLAY=" + socket;
    }
    // With no platform requested, an X server that answers wins, and *chooseWayland stays false
    // even when a compositor runs as well.
    if (!display.empty() && XServerAnswers(display)) return "";
    if (WaylandSocketExists(wayland)) {
        if (!waylandPlugin) return "no X server, and Qt's Wayland platform plugin is not installed";
        *chooseWayland = true;
        return "";
    }
    if (display.empty() && wayland.empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    // When both variables are set and neither works, the message names the X display.
    if (!display.empty()) return "no X server answers on DISPLAY=" + display;
    return "no Wayland compositor answers on WAYLAND_DISPLAY=" + wayland;
}

}  // namespace platform::qt
