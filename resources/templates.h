// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window, dialog and menu templates, declared once (in resources/) and read by
// both window backends. Positions are dialog units.
#include <cstddef>
#include <string_view>

namespace platform {

enum class ControlKind {
    Static,          // text label or display
    PushButton,
    DefPushButton,   // the default button of a dialog
    AutoCheckBox,    // flips its own mark on a click
    AutoRadioButton, // selects itself and clears the others of its group
    GroupBox,
    Edit,
    DropDownList,    // a combo box whose list drops down, no typing
    EtchedLine,      // horizontal separator
    Slider,          // horizontal, a whole value in a range (0 to 100 until set)
    Waveform,        // a track's outline with a band and a play position, edited by mouse
};

// Style bits of a control.
constexpr unsigned kStyleCentered = 1u << 0;
constexpr unsigned kStyleSunken = 1u << 1;
constexpr unsigned kStyleBorder = 1u << 2;
constexpr unsigned kStyleDisabled = 1u << 3;  // initially disabled
constexpr unsigned kStyleTabStop = 1u << 4;
constexpr unsigned kStyleVScroll = 1u << 5;
constexpr unsigned kStyleLeft = 1u << 6;
constexpr unsigned kStyleGrowingText = 1u << 7;  // its text grows with the control, to be read from afar

constexpr int kNoId = -1;

struct ControlTemplate {
    int id;  // kNoId for unnamed labels and lines
    ControlKind kind;
    const char* text;
    int x, y, width, height;
    unsigned style;
};

// Window style bits.
constexpr unsigned kWindowCaption = 1u << 0;
constexpr unsigned kWindowSystemMenu = 1u << 1;
constexpr unsigned kWindowMinimizeBox = 1u << 2;
constexpr unsigned kWindowModalFrame = 1u << 3;
constexpr unsigned kWindowVisible = 1u << 4;      // shown on creation
constexpr unsigned kWindowContextHelp = 1u << 5;
constexpr unsigned kWindowStatusBar = 1u << 6;    // a status bar, id 2, at the bottom
// Resizable and maximisable; its size is the smallest, the controls grow with it.
constexpr unsigned kWindowSizable = 1u << 7;
// Shown without taking the keyboard from the window that has it: a status
// window the user did not ask to type into.
constexpr unsigned kWindowNoActivate = 1u << 8;

struct WindowTemplate {
    const char* name;   // "Lentaro", "CDSettings", "WaveSettings", "StatusDlg"
    const char* title;
    int x, y, width, height;
    const char* fontName;  // "Arial", "MS Sans Serif", or nullptr for the system font
    int fontPoints;
    unsigned style;
    const char* menuName;  // nullptr: no menu
    const ControlTemplate* controls;  // in template order
    size_t controlCount;
};

// Menu entries in order. Level 0 is a menu of the bar, level 1 an item or a
// sub-menu of it, level 2 an item of a sub-menu. Id 0 with null text is a
// separator; an entry with id 0 and a text opens a sub-menu. An item's text may
// end in its key after a tab ("&Open...\tCtrl+O"), shown in the menu, and
// further keys for it after further tabs, not shown.
struct MenuEntry {
    int level;
    int id;
    const char* text;
};

struct MenuTemplate {
    const char* name;
    const MenuEntry* entries;
    size_t entryCount;
};

// nullptr when there is no such template.
const WindowTemplate* FindWindowTemplate(std::string_view name);
const MenuTemplate* FindMenuTemplate(std::string_view name);

// A 16 x 16 picture: 256 pixels, row by row from the top, 0xRRGGBB each,
// and the same picture on 32 x 32 (1024 pixels).
struct BitmapResource {
    const char* name;
    const unsigned* pixels;
    const unsigned* pixels2x;
};
const BitmapResource* FindBitmapResource(std::string_view name);

// The application icon "Lentaro": a square picture, 0xRRGGBB row by row.
struct IconResource {
    const char* name;
    int size;  // width and height in pixels
    const unsigned* pixels;
};
const IconResource* FindIconResource(std::string_view name);

}  // namespace platform
