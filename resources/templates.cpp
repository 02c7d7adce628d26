// SPDX-License-Identifier: GPL-3.0-or-later
// The windows, dialogs and menu of the program, declared once for both window
// backends.
#include "resources/templates.h"

#include <iterator>

#include "resources/bitmaps.h"
#include "resources/control_ids.h"

namespace platform {

namespace {

// Keeps the program's windows, menu, lamp pictures and icon as constant tables and looks them up
// by name. Rows of controls form one array for each window, and each window row points at its
// array together with the count. The four Find functions at the end share one linear search and
// return a pointer to a row of the table itself, which lives as long as the program, so callers
// neither copy nor free it. Tables refer to each other by string: a window's menu name must equal
// a name in the menu table, or the lookup gives nullptr.
constexpr unsigned kCentered = kStyleCentered;
constexpr unsigned kTab = kStyleTabStop;
// The usual look of a number field: centred 1, border 4 and tab stop 16 make 21. The section
// fields add kStyleDisabled, 8, which gives 29, so they start greyed until something enables them.
constexpr unsigned kField = kStyleCentered | kStyleBorder | kStyleTabStop;

// Each pane's Cycle box comes before its start field: the order the controls were laid out in.
// Keyboard order is by id and is kept by the shell, not by this order.
const ControlTemplate kMainControls[] = {
    {kNoId, ControlKind::Static, "CD", 4, 4, 28, 8, kCentered},
    {ids::kPositionDisplay, ControlKind::Static, "", 57, 12, 60, 12, kCentered | kStyleSunken | kStyleBorder | kStyleGrowingText},
    {ids::kCdPlay, ControlKind::PushButton, "Play", 9, 30, 26, 14, kTab},
    {ids::kCdPause, ControlKind::PushButton, "Pause", 35, 30, 26, 14, kTab},
    {ids::kCdStop, ControlKind::PushButton, "Stop", 61, 30, 26, 14, kTab},
    {ids::kCdEject, ControlKind::PushButton, "Eject", 87, 30, 26, 14, kTab},
    {ids::kCdRew, ControlKind::PushButton, "Rew", 113, 30, 26, 14, kTab},
    {ids::kCdForw, ControlKind::PushButton, "Forw", 139, 30, 26, 14, kTab},
    {ids::kTrackList, ControlKind::DropDownList, "", 39, 50, 96, 80, kTab | kStyleVScroll},
    {ids::kCdCycleBox, ControlKind::AutoCheckBox, "Cycle", 72, 71, 32, 12, kTab},
    {ids::kCycleStartField, ControlKind::Edit, "", 32, 71, 36, 12, kField},
    {ids::kCycleEndField, ControlKind::Edit, "", 104, 71, 36, 12, kField},
    {kNoId, ControlKind::Static, "Speed", 4, 86, 24, 8, kStyleLeft},
    {ids::kLiveSpeedSlider, ControlKind::Slider, "", 28, 83, 106, 14, kTab},
    {ids::kLiveSpeedField, ControlKind::Edit, "100", 136, 84, 22, 12, kField},
    {kNoId, ControlKind::Static, "%", 159, 86, 8, 8, kStyleLeft},
    {kNoId, ControlKind::Static, "Pitch", 4, 100, 24, 8, kStyleLeft},
    {ids::kLiveSemitonesField, ControlKind::Edit, "0", 28, 98, 20, 12, kField},
    {kNoId, ControlKind::Static, "st", 49, 100, 10, 8, kStyleLeft},
    {ids::kLiveCentsField, ControlKind::Edit, "0", 62, 98, 20, 12, kField},
    {kNoId, ControlKind::Static, "cents", 83, 100, 24, 8, kStyleLeft},
    {ids::kCdWaveform, ControlKind::Waveform, "", 4, 113, 166, 28, kStyleSunken},
    {kNoId, ControlKind::EtchedLine, "", 0, 144, 174, 1, 0},
    {kNoId, ControlKind::Static, "WAVE", 4, 150, 28, 8, kCentered},
    {ids::kWavePlay, ControlKind::PushButton, "Play", 35, 159, 26, 14, kTab},
    {ids::kWaveStop, ControlKind::PushButton, "Stop", 61, 159, 26, 14, kTab},
    {ids::kWaveRec, ControlKind::PushButton, "Rec", 87, 159, 26, 14, kTab},
    {ids::kWaveDrop, ControlKind::PushButton, "Drop", 113, 159, 26, 14, kTab},
    {ids::kSectionCycleBox, ControlKind::AutoCheckBox, "Cycle", 72, 183, 32, 12, kTab | kStyleDisabled},
    {ids::kSectionStartField, ControlKind::Edit, "", 32, 183, 36, 12, kField | kStyleDisabled},
    {ids::kSectionEndField, ControlKind::Edit, "", 104, 183, 36, 12, kField | kStyleDisabled},
    {ids::kWavePositionDisplay, ControlKind::Static, "", 57, 203, 60, 12,
     kCentered | kStyleSunken | kStyleBorder | kStyleGrowingText},
    {ids::kWaveWaveform, ControlKind::Waveform, "", 4, 219, 166, 28, kStyleSunken},
};

// Only the first radio button has the tab stop, so the pair counts as one stop. The group box is a
// frame drawn around them: it spans 8 to 126 across and 9 to 56 down, and both buttons lie inside.
// Control ids from 101 up are used again in the other dialogs, so an id means something only
// together with its window.
const ControlTemplate kCdSettingsControls[] = {
    {ids::kDialogOk, ControlKind::DefPushButton, "OK", 140, 6, 50, 14, kTab},
    {ids::kDialogCancel, ControlKind::PushButton, "Cancel", 140, 26, 50, 14, kTab},
    {ids::kDialogHelp, ControlKind::PushButton, "Help", 140, 46, 50, 14, kTab},
    {ids::kFocusToPauseRadio, ControlKind::AutoRadioButton, "Pause Button", 20, 22, 60, 12, kTab},
    {ids::kFocusToStopRadio, ControlKind::AutoRadioButton, "Stop Button", 20, 39, 60, 12, 0},
    {ids::kFocusGroupBox, ControlKind::GroupBox, "Play Button Changes Focus To", 8, 9, 118, 47, 0},
};

// The four upper lists are 80 high although their rows are 22 apart, so the height takes in the
// dropped list and not just the closed box. Labels sit 2 units below the top of their list (19
// beside 17) to line up with its text. The lists and the note carry no text here and have to be
// filled at run time. As in CDSettings, only the first radio button of the engine pair is a tab
// stop.
const ControlTemplate kWaveSettingsControls[] = {
    {ids::kDialogOk, ControlKind::DefPushButton, "OK", 184, 6, 50, 14, kTab},
    {ids::kDialogCancel, ControlKind::PushButton, "Cancel", 184, 26, 50, 14, kTab},
    {ids::kDialogHelp, ControlKind::PushButton, "Help", 184, 46, 50, 14, kTab},
    {kNoId, ControlKind::Static, "Sample Frequency", 12, 19, 60, 8, kStyleLeft},
    {kNoId, ControlKind::Static, "Bits Per Sample", 12, 41, 60, 8, kStyleLeft},
    {kNoId, ControlKind::Static, "Time Stretch", 12, 63, 60, 8, kStyleLeft},
    {kNoId, ControlKind::Static, "FFT Buffer Size", 12, 85, 60, 8, kStyleLeft},
    {ids::kSampleFrequencyList, ControlKind::DropDownList, "", 80, 17, 50, 80, kTab | kStyleVScroll},
    {ids::kBitsPerSampleList, ControlKind::DropDownList, "", 80, 39, 50, 80, kTab | kStyleVScroll},
    {ids::kTimeStretchList, ControlKind::DropDownList, "", 80, 61, 50, 80, kTab | kStyleVScroll},
    {ids::kFftSizeList, ControlKind::DropDownList, "", 80, 83, 50, 80, kTab | kStyleVScroll},
    {ids::kWaveSettingsNote, ControlKind::Static, "", 12, 104, 216, 8, kStyleLeft},
    {ids::kClassicEngineRadio, ControlKind::AutoRadioButton, "Classic", 20, 130, 50, 12, kTab},
    {ids::kStudioEngineRadio, ControlKind::AutoRadioButton, "Studio", 80, 130, 50, 12, 0},
    {ids::kEngineGroupBox, ControlKind::GroupBox, "Engine", 8, 116, 122, 32, 0},
    {ids::kClimbCheckBox, ControlKind::AutoCheckBox, "Climb to full speed", 20, 172, 84, 12, kTab},
    {kNoId, ControlKind::Static, "Passes per step", 112, 174, 56, 8, kStyleLeft},
    {ids::kPassesPerStepList, ControlKind::DropDownList, "", 172, 172, 36, 120, kTab | kStyleVScroll},
    {ids::kPracticeGroupBox, ControlKind::GroupBox, "Practice loop", 8, 158, 224, 32, 0},
};

// The first two buttons keep the ids of OK and Cancel and change only their captions, so code that
// tests for those ids works here too. The name field is built without kField because a name reads
// from the left and is not centred. List, field and the row of three buttons all end at 164 (40 +
// 124, and 124 + 40); keep that edge when a width changes.
const ControlTemplate kLoopsControls[] = {
    {ids::kDialogOk, ControlKind::DefPushButton, "Use as Cycle", 172, 6, 56, 14, kTab},
    {ids::kDialogCancel, ControlKind::PushButton, "Close", 172, 24, 56, 14, kTab},
    {kNoId, ControlKind::Static, "Loop", 8, 10, 30, 8, kStyleLeft},
    {ids::kLoopList, ControlKind::DropDownList, "", 40, 8, 124, 120, kTab | kStyleVScroll},
    {kNoId, ControlKind::Static, "Name", 8, 28, 30, 8, kStyleLeft},
    {ids::kLoopNameField, ControlKind::Edit, "", 40, 26, 124, 12, kStyleBorder | kTab},
    {ids::kLoopAdd, ControlKind::PushButton, "Add Cycle", 40, 44, 40, 14, kTab},
    {ids::kLoopRename, ControlKind::PushButton, "Rename", 82, 44, 40, 14, kTab},
    {ids::kLoopDelete, ControlKind::PushButton, "Delete", 124, 44, 40, 14, kTab},
    {ids::kLoopNote, ControlKind::Static, "", 8, 64, 220, 8, kStyleLeft},
};

// Ids are local to this window: 1 is the changing text here, while in the dialogs 1 is the OK
// button. Cancel has id 2 in both. "Processing:" is a fixed label, so only the text beside it
// needs updating.
const ControlTemplate kStatusControls[] = {
    {ids::kProgressCancel, ControlKind::PushButton, "Cancel", 96, 24, 40, 10, kTab},
    {ids::kProgressText, ControlKind::Static, "", 48, 9, 96, 8, kStyleLeft},
    {kNoId, ControlKind::Static, "Processing:", 4, 9, 40, 8, kStyleLeft},
};

// Shared by the three dialogs the user opens. StatusDlg spells out its own bits instead, since it
// has no system menu and must appear without taking the keyboard.
constexpr unsigned kDialogFrame = kWindowCaption | kWindowSystemMenu | kWindowModalFrame | kWindowContextHelp;

// Each count comes from std::size of the same array, so a control added to a table is picked up
// without a second edit; the array and the count in a row must name the same table. Sizes have to
// hold the controls: in the main window the lower waveform ends at 219 + 28 = 247 of 251. Only the
// main window has a menu, and StatusDlg asks for the system font with nullptr and 0 points.
const WindowTemplate kWindows[] = {
    {"Lentaro", "Lentaro", 0, 0, 174, 251, "Arial", 8,
     kWindowCaption | kWindowSystemMenu | kWindowMinimizeBox | kWindowModalFrame | kWindowStatusBar | kWindowSizable, "Lentaro",
     kMainControls, std::size(kMainControls)},
    {"CDSettings", "CD Settings", 20, 20, 200, 67, "MS Sans Serif", 8, kDialogFrame, nullptr,
     kCdSettingsControls, std::size(kCdSettingsControls)},
    {"WaveSettings", "Wave Settings", 20, 20, 240, 198, "MS Sans Serif", 8, kDialogFrame, nullptr,
     kWaveSettingsControls, std::size(kWaveSettingsControls)},
    {"Loops", "Loops", 20, 20, 236, 78, "MS Sans Serif", 8, kDialogFrame, nullptr, kLoopsControls,
     std::size(kLoopsControls)},
    {"StatusDlg", "Lentaro", 29, 36, 141, 37, nullptr, 0, kWindowCaption | kWindowVisible | kWindowNoActivate, nullptr,
     kStatusControls, std::size(kStatusControls)},
};

// Order is structure here: a row belongs to the nearest row above it with a lower level, so moving
// a line can move it into another menu. The eight rows under Recent run from 140 + 0 to 140 + 7 =
// 147 and must stay in step with kRecentItems; their texts are bare numbers until file names are
// put in. Within one menu the letters after & differ, so a new item needs a free one.
const MenuEntry kMainMenu[] = {
    {0, 0, "&File"},
    {1, ids::kMenuOpenFile, "&Open...\tCtrl+O"},
    {1, ids::kMenuOpenFolder, "Open &Folder..."},
    {1, ids::kMenuOpenDrive, "Open C&D Drive"},
    {1, ids::kMenuOpenDemo, "Open De&mo Disc"},
    {1, 0, "&Recent"},
    {2, ids::kMenuRecentFirst + 0, "&1"},
    {2, ids::kMenuRecentFirst + 1, "&2"},
    {2, ids::kMenuRecentFirst + 2, "&3"},
    {2, ids::kMenuRecentFirst + 3, "&4"},
    {2, ids::kMenuRecentFirst + 4, "&5"},
    {2, ids::kMenuRecentFirst + 5, "&6"},
    {2, ids::kMenuRecentFirst + 6, "&7"},
    {2, ids::kMenuRecentFirst + 7, "&8"},
    {1, 0, nullptr},
    {1, ids::kMenuSaveUnconverted, "Save &Unconverted Wave File..."},
    {1, ids::kMenuSaveConverted, "Save &Converted Wave File..."},
    {1, 0, nullptr},
    {1, ids::kMenuExit, "E&xit"},
    {0, 0, "&Options"},
    {1, ids::kMenuCdSettings, "&CD Settings..."},
    {1, 0, "W&ave Type"},
    {2, ids::kMenuOctaveDown, "&Octave Down"},
    {2, ids::kMenuRealPitch, "&Real Pitch"},
    {1, ids::kMenuWaveSettings, "&Wave Settings..."},
    {0, 0, "&Practice"},
    {1, ids::kMenuCdPlayPause, "CD &Play/Pause\tF2"},
    {1, ids::kMenuCdStop, "CD &Stop\tF3"},
    {1, ids::kMenuCdCycle, "CD &Cycle\tF4"},
    {1, ids::kMenuRec, "&Rec\tF5"},
    {1, ids::kMenuWavePlayStop, "&Wave Play/Stop\tF6"},
    {1, ids::kMenuWaveCycle, "Wave C&ycle\tF7"},
    {1, 0, nullptr},
    {1, ids::kMenuStepSlower, "A Step S&lower\tF8"},
    {1, ids::kMenuStepFaster, "A Step &Faster\tF9"},
    {1, 0, nullptr},
    {1, ids::kMenuCycleStartBack, "Cycle Start -0.1 s\tAlt+Left"},
    {1, ids::kMenuCycleStartOn, "Cycle Start +0.1 s\tAlt+Right"},
    // Window managers take Alt+Shift+Left and Right for themselves; where they
    // do not, those still work.
    {1, ids::kMenuCycleEndBack, "Cycle End -0.1 s\tAlt+,\tAlt+Shift+Left"},
    {1, ids::kMenuCycleEndOn, "Cycle End +0.1 s\tAlt+.\tAlt+Shift+Right"},
    {1, 0, nullptr},
    {1, ids::kMenuLiveSlower, "CD Spee&d -5%\tCtrl+Down"},
    {1, ids::kMenuLiveFaster, "CD Speed &+5%\tCtrl+Up"},
    {1, 0, nullptr},
    {1, ids::kMenuLoops, "L&oops...\tCtrl+L"},
    {1, ids::kMenuPreviousLoop, "Pre&vious Loop\tCtrl+PgUp"},
    {1, ids::kMenuNextLoop, "&Next Loop\tCtrl+PgDown"},
    {0, 0, "&Help"},
    {1, ids::kMenuHelpIndex, "&Index"},
    {1, ids::kMenuUsingHelp, "&Using Help"},
    {1, 0, nullptr},
    {1, ids::kMenuAbout, "&About..."},
};

// The name is what the main window's row gives as its menu. Window, menu and icon can all be
// called "Lentaro" because each kind is searched in its own table.
const MenuTemplate kMenus[] = {
    {"Lentaro", kMainMenu, std::size(kMainMenu)},
};

// A row carries no pixel counts, so each pair must be in this order: 16 x 16 = 256 pixels first,
// then 32 x 32 = 1024. A swapped pair would still compile, as both are plain pointers.
const BitmapResource kBitmaps[] = {
    {"WAVE_OFF_BMP", resources::kWaveOffPixels, resources::kWaveOffPixels2x},
    {"WAVE_REC_BMP", resources::kWaveRecPixels, resources::kWaveRecPixels2x},
    {"WAVE_PLAY_BMP", resources::kWavePlayPixels, resources::kWavePlayPixels2x},
};

// The size has to agree with the 32 * 32 pixels the array is declared with, since a reader has
// only this number to find the end of a row.
const IconResource kIcons[] = {
    {"Lentaro", resources::kIconSize, resources::kIconPixels},
};

// N is deduced from the array, so no count is passed and none can go stale. Any row type with a
// name member fits.
template <typename T, size_t N>
const T* FindByName(const T (&table)[N], std::string_view name) {
    // By reference, so that the address returned is that of the table's row and not of a copy that
    // ends with the loop.
    for (const T& entry : table) {
        // Compares characters, case included, and the first match wins. Every row needs a name
        // that is not null, because it is turned into a string_view here.
        if (name == entry.name) return &entry;
    }
    // An empty name ends here too, as no row has one.
    return nullptr;
}

}  // namespace

// "Loops" passes three rows and returns the fourth; "loops" gives nullptr.
const WindowTemplate* FindWindowTemplate(std::string_view name) { return FindByName(kWindows, name); }
// Test a window's menuName for nullptr before passing it: a string_view cannot be made from a null
// pointer.
const MenuTemplate* FindMenuTemplate(std::string_view name) { return FindByName(kMenus, name); }
// One row holds both sizes, so the caller chooses between pixels and pixels2x without a second
// lookup.
const BitmapResource* FindBitmapResource(std::string_view name) { return FindByName(kBitmaps, name); }
const IconResource* FindIconResource(std::string_view name) { return FindByName(kIcons, name); }

}  // namespace platform
