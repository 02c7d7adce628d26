// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inside the headless window system: what a window and a control hold, shared
// by its source files. Not for the engines or the tests.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testing/headless/headless_window_system.h"
#include "testing/virtual_time.h"

namespace platform::headless {

inline bool TakesFocus(ControlKind k) {
    return k != ControlKind::Static && k != ControlKind::GroupBox && k != ControlKind::EtchedLine &&
           k != ControlKind::Waveform;
}

inline VirtualTime& Clock() { return VirtualTime::Instance(); }

struct HeadlessWindowSystem::Control {
    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    std::string text;
    Rect rect;
    Rect atTemplate;  // rect at the template's size
    bool statusBar = false;  // follows the bottom edge
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> items;
    int selected = -1;
    int limit = 0;
    int low = 0, high = 100, page = 10, value = 0;  // a slider's
    uint64_t pushedUntil = 0;
    KeyFilter filter;
    // A waveform strip's peaks, view and gesture; only strips have them.
    struct Strip {
        std::shared_ptr<const WavePeaks> peaks;
        WaveformStrip strip;
    };
    std::shared_ptr<Strip> wave;
};

struct HeadlessWindowSystem::Win {
    const WindowTemplate* tmpl = nullptr;
    std::string title;
    Win* owner = nullptr;
    WindowProc proc;
    bool alive = true;
    bool visible = false;
    bool enabled = true;
    bool dialog = false;
    bool modal = false;
    bool ended = false;
    int result = 0;
    bool shown = false;
    bool sizable = false;
    int templateW = 0, templateH = 0;  // client area, pixels
    int clientW = 0, clientH = 0;
    std::vector<Control> controls;
    struct MenuItem {
        bool checked = false;
        bool enabled = true;
        std::string text;  // empty: hidden
    };
    std::map<int, MenuItem> menu;
    bool paintPending = false;
    int paints = 0;
};

struct HeadlessWindowSystem::Bmp {
    std::string name;
    bool live = true;
};

struct HeadlessWindowSystem::Paint {
    Win* window;
};

}  // namespace platform::headless
