// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Control-level cases that every window system must pass alike, so the
// headless backend the tests run on cannot drift from the real one.
//
// A backend instantiates them with a driver type:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Headless, WindowSystemConformance, HeadlessDriver);
//
// The driver is default-constructible and offers:
//   platform::WindowSystem& Ui();
//   void Click(WindowHandle w, int id);                 // mouse click
//   void Hold(WindowHandle w, int id, uint32_t ms);     // left button held ms, then released;
//                                                       // events are dispatched meanwhile
//   void Type(WindowHandle w, int id, std::string_view text);  // into an empty edit field
//   void Key(WindowHandle w, int id, int key, bool shift);     // press and release in the control
//   void Select(WindowHandle w, int id, int index);    // the user picks a list entry
//   void Drag(WindowHandle w, int id, int value);       // the user drags a slider's thumb there
//   bool ChooseMenu(WindowHandle w, int id);            // false when greyed
//   void Sleep(uint32_t ms);                            // time passes, nothing dispatched
//   void AnswerNextBoxAfter(uint32_t ms);               // the next message box stays up ms,
//                                                       // then is answered with its default
//   void Resize(WindowHandle w, int width, int height); // the user drags the frame: the client
//                                                       // area's size asked for
//   std::pair<int, int> ClientSize(WindowHandle w);     // the client area's size, pixels
//   void DragWaveform(WindowHandle w, int id, int fromX, int toX);  // left button down on a
//                                                       // waveform strip at fromX (pixels from its
//                                                       // left), moved to toX, released there
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/control_layout.h"
#include "platform/window_system.h"
#include "resources/control_ids.h"

namespace conformance {

using platform::Event;
using platform::EventType;
using platform::WindowHandle;

// The desktop's codes of the keys a slider takes.
constexpr int kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40;

struct Seen {
    EventType type;
    int id;
    int code;
    WindowHandle window;
    uint64_t from = 0, to = 0;  // a waveform edit's frames
};

template <typename Driver>
class WindowSystemConformance : public ::testing::Test {
protected:
    Driver driver;
    std::vector<Seen> seen;
    // Windows that TearDown still has to destroy. A case that destroys one itself must take it out
    // of here, or it is destroyed twice.
    std::vector<WindowHandle> made;
    // Filled by timer events: IsPushed(ids::kCdRew) and the left button as seen then.
    std::vector<std::pair<bool, bool>> heldStates;
    WindowHandle watched = nullptr;

    platform::WindowSystem& ui() { return driver.Ui(); }

    WindowHandle Make(const char* templateName, bool show = true) {
        WindowHandle w = ui().CreateFromTemplate(templateName, nullptr, [this](WindowHandle h, const Event& e) {
            if (e.type != EventType::Paint) seen.push_back(Seen{e.type, e.id, e.code, h, e.frameFrom, e.frameTo});
            if (e.type == EventType::Timer && e.id == 77) {
                heldStates.emplace_back(ui().IsPushed(h, ids::kCdRew), ui().IsLeftButtonDown());
            }
            return false;
        });
        if (w) made.push_back(w);
        if (w && show) ui().ShowWindow(w);
        return w;
    }

    // Returns a copy in order of arrival, so a result that a case has stored does not change when
    // more events come in.
    std::vector<Seen> Commands() const {
        std::vector<Seen> out;
        for (const Seen& s : seen) {
            if (s.type == EventType::Command) out.push_back(s);
        }
        return out;
    }
    // A negative id matches any id: CountOf(EventType::Timer) counts all timers,
    // CountOf(EventType::Timer, 3) only timer 3. Each comparison adds 0 or 1 to the sum.
    int CountOf(EventType type, int id = -1) const {
        int n = 0;
        for (const Seen& s : seen) n += s.type == type && (id < 0 || s.id == id);
        return n;
    }

    // Destroying a window sends it Destroy, and its handler writes to seen through the captured
    // this. The windows must therefore go while the fixture's members still exist. GoogleTest
    // calls this after a failed ASSERT too, which leaves the case early.
    void TearDown() override {
        for (WindowHandle w : made) ui().DestroyWindow(w);
    }
};

// The cases below are templates, compiled for a backend only where a file instantiates the suite
// with its driver. Fixture members need this-> because the base class depends on the type
// parameter.
TYPED_TEST_SUITE_P(WindowSystemConformance);

TYPED_TEST_P(WindowSystemConformance, CreateArrivesBeforeCreationReturnsAndDestroyWithinDestroy) {
    WindowHandle w = this->Make("Lentaro", false);
    ASSERT_NE(w, nullptr);
    // Must be an ASSERT: front() on an empty vector is undefined.
    ASSERT_FALSE(this->seen.empty());
    EXPECT_EQ(this->seen.front().type, EventType::Create);
    EXPECT_EQ(this->seen.front().window, w);
    EXPECT_EQ(this->ui().CreateFromTemplate("NoSuchTemplate", nullptr, nullptr), nullptr);
    this->ui().DestroyWindow(w);
    // The window is already gone, so TearDown must not destroy it again.
    this->made.clear();
    // No pump runs between DestroyWindow and this count, so the event can only have come from
    // within the call.
    EXPECT_EQ(this->CountOf(EventType::Destroy), 1);
}

TYPED_TEST_P(WindowSystemConformance, TemplateGivesTextsAndInitialStates) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    EXPECT_EQ(ui.GetText(w, ids::kCdPlay), "Play");
    EXPECT_EQ(ui.GetText(w, ids::kWaveDrop), "Drop");
    EXPECT_EQ(ui.GetText(w, ids::kCdCycleBox), "Cycle");
    EXPECT_EQ(ui.GetText(w, ids::kPositionDisplay), "");
    // Both loops rely on the ids between the two named ones being consecutive and present in the
    // template. The id is printed so that a failure names its control.
    for (int id = ids::kCdPlay; id <= ids::kWaveDrop; ++id) EXPECT_TRUE(ui.IsEnabled(w, id)) << id;
    for (int id = ids::kSectionStartField; id <= ids::kSectionEndField; ++id) EXPECT_FALSE(ui.IsEnabled(w, id)) << id;
    EXPECT_FALSE(ui.GetCheck(w, ids::kCdCycleBox));
    EXPECT_EQ(ui.ListCount(w, ids::kTrackList), 0);
    // -1 means that nothing is selected; 0 would be the first track.
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), -1);
    // Drop lies right of Rec, on the same row.
    const platform::Rect rec = ui.ControlRect(w, ids::kWaveRec), drop = ui.ControlRect(w, ids::kWaveDrop);
    EXPECT_GT(drop.right, drop.left);
    EXPECT_GT(drop.bottom, drop.top);
    // The two buttons may share one pixel column: with rec.right at 100, drop.left may be 99 or
    // more.
    EXPECT_GE(drop.left, rec.right - 1);
    EXPECT_EQ(drop.top, rec.top);
    for (int id : {ids::kMenuSaveUnconverted, ids::kMenuSaveConverted, ids::kMenuExit, ids::kMenuWaveSettings,
                   ids::kMenuOctaveDown, ids::kMenuRealPitch, ids::kMenuCdSettings, ids::kMenuHelpIndex,
                   ids::kMenuUsingHelp, ids::kMenuAbout}) {
        EXPECT_TRUE(ui.IsMenuItemEnabled(w, id)) << id;
        EXPECT_FALSE(ui.IsMenuItemChecked(w, id)) << id;
    }
}

TYPED_TEST_P(WindowSystemConformance, AutoCheckBoxFlipsItsOwnMarkOnAClick) {
    WindowHandle w = this->Make("Lentaro");
    this->driver.Click(w, ids::kCdCycleBox);
    EXPECT_TRUE(this->ui().GetCheck(w, ids::kCdCycleBox));
    this->driver.Click(w, ids::kCdCycleBox);
    EXPECT_FALSE(this->ui().GetCheck(w, ids::kCdCycleBox));
    // The mark flips without help from the handler, and each of the two clicks is still reported.
    const auto commands = this->Commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].id, ids::kCdCycleBox);
    EXPECT_EQ(commands[0].code, 0);
}

TYPED_TEST_P(WindowSystemConformance, ClickOnDisabledControlDoesNothing) {
    WindowHandle w = this->Make("Lentaro");
    this->driver.Click(w, ids::kCdPlay);
    this->driver.Click(w, ids::kSectionCycleBox);  // disabled by the template
    // The section box is disabled by the template and this button at run time; a click must be
    // refused either way.
    this->ui().Enable(w, ids::kCdStop, false);
    this->driver.Click(w, ids::kCdStop);
    EXPECT_FALSE(this->ui().GetCheck(w, ids::kSectionCycleBox));
    // The focus stays on Play, the last control clicked while enabled.
    EXPECT_EQ(this->ui().FocusedControl(w), ids::kCdPlay);
    ASSERT_EQ(this->Commands().size(), 1u);
    EXPECT_EQ(this->Commands()[0].id, ids::kCdPlay);

    // The same box now reacts, which shows that the click above failed because of the disabling
    // and not for another reason.
    this->ui().Enable(w, ids::kSectionCycleBox, true);
    this->driver.Click(w, ids::kSectionCycleBox);
    EXPECT_TRUE(this->ui().GetCheck(w, ids::kSectionCycleBox));
}

TYPED_TEST_P(WindowSystemConformance, FocusMovesAndNeverRestsOnADisabledControl) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    this->driver.Click(w, ids::kCdEject);
    EXPECT_EQ(ui.FocusedControl(w), ids::kCdEject);
    ui.SetFocus(w, ids::kCycleStartField);
    EXPECT_EQ(ui.FocusedControl(w), ids::kCycleStartField);
    ui.SetFocus(w, ids::kSectionStartField);  // disabled: the focus stays
    EXPECT_EQ(ui.FocusedControl(w), ids::kCycleStartField);
    // Disabling the focused control must drive the focus away. Where it goes is left to the
    // backend, so the check only says where it must not be.
    ui.Enable(w, ids::kCycleStartField, false);
    EXPECT_NE(ui.FocusedControl(w), ids::kCycleStartField);
    this->driver.Click(w, ids::kTrackList);  // a list takes the focus too
    EXPECT_EQ(ui.FocusedControl(w), ids::kTrackList);
}

TYPED_TEST_P(WindowSystemConformance, UserListSelectionIsConfirmedProgrammaticIsNot) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    for (const char* t : {"Track 1", "Track 2", "Track 3"}) ui.ListAppend(w, ids::kTrackList, t);
    // A selection made by the program changes the index but sends no Command; only the user's
    // choice below does.
    ui.ListSelect(w, ids::kTrackList, 1);
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), 1);
    EXPECT_TRUE(this->Commands().empty());

    this->driver.Select(w, ids::kTrackList, 2);
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), 2);
    // The text of a list is that of its selected entry; index 2 is the third one.
    EXPECT_EQ(ui.GetText(w, ids::kTrackList), "Track 3");
    const auto commands = this->Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, ids::kTrackList);
    EXPECT_EQ(commands[0].code, platform::kListSelectionConfirmed);

    ui.ListClear(w, ids::kTrackList);
    EXPECT_EQ(ui.ListCount(w, ids::kTrackList), 0);
    EXPECT_EQ(ui.ListSelectedIndex(w, ids::kTrackList), -1);
}

TYPED_TEST_P(WindowSystemConformance, ButtonIsPushedOnlyWhileHeld) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    // With a tick every 10 ms and a release at 205 ms, the last tick on an exact clock falls at
    // 200, so none coincides with the release.
    ui.SetTimer(w, 77, 10);
    this->driver.Hold(w, ids::kCdRew, 205);
    // Stopped before the checks, so that no sample taken with the button up joins the others.
    ui.KillTimer(w, 77);
    // Without a sample the loop below would pass having checked nothing.
    ASSERT_FALSE(this->heldStates.empty());
    for (const auto& [pushed, button] : this->heldStates) {
        EXPECT_TRUE(pushed);
        EXPECT_TRUE(button);
    }
    EXPECT_FALSE(ui.IsPushed(w, ids::kCdRew));
    EXPECT_FALSE(ui.IsLeftButtonDown());
    // The click comes with the release, once.
    EXPECT_EQ(this->CountOf(EventType::Command, ids::kCdRew), 1);
}

TYPED_TEST_P(WindowSystemConformance, TypingHonoursTheEditLimitSettingTextDoesNot) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    ui.SetEditLimit(w, ids::kCycleStartField, 5);
    // Six characters against a limit of 5: the last one is refused.
    this->driver.Type(w, ids::kCycleStartField, "12:345");
    EXPECT_EQ(ui.GetText(w, ids::kCycleStartField), "12:34");
    // The limit still stands at 5, yet all seven characters are kept, since it binds typing only.
    ui.SetText(w, ids::kCycleStartField, "1234567");
    EXPECT_EQ(ui.GetText(w, ids::kCycleStartField), "1234567");
}

TYPED_TEST_P(WindowSystemConformance, KeyFilterRunsFirstAndCanSwallowTheKey) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    std::vector<int> filtered;
    // Returning true lets the key through to the field, false swallows it. The vector is captured
    // by reference, so no key may reach the field once the case has returned.
    ui.SetKeyFilter(w, ids::kCycleStartField, [&](WindowHandle, int id, const platform::KeyEvent& k) {
        EXPECT_EQ(id, ids::kCycleStartField);
        filtered.push_back(k.key);
        return k.key != '7';
    });
    this->driver.Type(w, ids::kCycleStartField, "172");
    EXPECT_EQ(ui.GetText(w, ids::kCycleStartField), "12");
    // The 7 is listed here although it is missing from the text: the filter is asked before the
    // field takes the key.
    EXPECT_EQ(filtered, (std::vector<int>{'1', '7', '2'}));

    filtered.clear();
    this->driver.Key(w, ids::kCycleStartField, platform::kKeyTab, true);
    // Press and release together reach the filter once.
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0], platform::kKeyTab);
}

TYPED_TEST_P(WindowSystemConformance, SpaceOrEnterOnAButtonClicksIt) {
    WindowHandle w = this->Make("Lentaro");
    this->driver.Key(w, ids::kCdPause, platform::kKeySpace, false);
    EXPECT_EQ(this->CountOf(EventType::Command, ids::kCdPause), 1);
    this->driver.Key(w, ids::kCdPause, platform::kKeyEnter, false);
    EXPECT_EQ(this->CountOf(EventType::Command, ids::kCdPause), 2);
    this->driver.Key(w, ids::kCdCycleBox, platform::kKeySpace, false);
    EXPECT_TRUE(this->ui().GetCheck(w, ids::kCdCycleBox));
    // Enter presses buttons only: a check box keeps its mark.
    this->driver.Key(w, ids::kCdCycleBox, platform::kKeyEnter, false);
    EXPECT_TRUE(this->ui().GetCheck(w, ids::kCdCycleBox));
    EXPECT_EQ(this->CountOf(EventType::Command, ids::kCdCycleBox), 1);
}

// The main window grows with every control in proportion, the same on each
// backend, and back to its template's layout; a dialog keeps its size.
TYPED_TEST_P(WindowSystemConformance, TheMainWindowGrowsWithItsControlsInProportion) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    const auto [w0, h0] = this->driver.ClientSize(w);
    std::vector<int> grown;
    for (int id = ids::kCdPlay; id <= ids::kSectionEndField; ++id) grown.push_back(id);
    for (int id = ids::kLiveSpeedField; id <= ids::kLiveSpeedSlider; ++id) grown.push_back(id);
    std::map<int, platform::Rect> before;
    for (int id : grown) before[id] = ui.ControlRect(w, id);
    const int sizes = this->CountOf(EventType::Size);
    this->driver.Resize(w, 2 * w0, 3 * h0 / 2);
    EXPECT_EQ(this->driver.ClientSize(w), (std::pair{2 * w0, 3 * h0 / 2}));
    EXPECT_GT(this->CountOf(EventType::Size), sizes);
    for (int id : grown) {
        const platform::Rect want = platform::GrowRect(before[id], w0, h0, 2 * w0, 3 * h0 / 2);
        const platform::Rect got = ui.ControlRect(w, id);
        EXPECT_EQ(got.left, want.left) << id;
        EXPECT_EQ(got.top, want.top) << id;
        EXPECT_EQ(got.right, want.right) << id;
        EXPECT_EQ(got.bottom, want.bottom) << id;
    }
    this->driver.Resize(w, w0 / 2, h0 / 2);
    EXPECT_EQ(this->driver.ClientSize(w), (std::pair{w0, h0}));
    EXPECT_EQ(ui.ControlRect(w, ids::kWaveDrop).right, before[ids::kWaveDrop].right);

    WindowHandle d = this->Make("CDSettings");
    const auto dialogSize = this->driver.ClientSize(d);
    this->driver.Resize(d, 2 * dialogSize.first, 2 * dialogSize.second);
    EXPECT_EQ(this->driver.ClientSize(d), dialogSize);
}

// A slider: a value the program sets is brought into the range and tells
// nothing; the user's keys and drags move it within the range and each move
// is a command. A disabled slider does not move.
TYPED_TEST_P(WindowSystemConformance, SliderMovesByKeysAndDragsWithinItsRange) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    constexpr int id = ids::kLiveSpeedSlider;
    ui.SetSliderRange(w, id, 25, 150, 10);
    for (const auto& [set, got] : {std::pair{999, 150}, {3, 25}, {100, 100}}) {
        ui.SetSliderValue(w, id, set);
        EXPECT_EQ(ui.SliderValue(w, id), got) << set;
    }
    EXPECT_TRUE(this->Commands().empty());

    struct Case {
        int key, value;
    };
    const Case keys[] = {{kRight, 101}, {kUp, 102},    {kLeft, 101}, {kDown, 100}, {kPageUp, 110},
                         {kPageDown, 100}, {kEnd, 150}, {kRight, 150}, {kHome, 25},  {kDown, 25}};
    size_t commands = 0;
    for (const Case& c : keys) {
        const int was = ui.SliderValue(w, id);
        this->driver.Key(w, id, c.key, false);
        EXPECT_EQ(ui.SliderValue(w, id), c.value) << "key " << c.key;
        commands += was != c.value;
        ASSERT_EQ(this->Commands().size(), commands) << "key " << c.key;
    }
    EXPECT_EQ(ui.FocusedControl(w), id);
    for (const Seen& s : this->Commands()) {
        EXPECT_EQ(s.id, id);
        EXPECT_EQ(s.code, platform::kSliderMoved);
    }

    this->driver.Drag(w, id, 60);
    EXPECT_EQ(ui.SliderValue(w, id), 60);
    EXPECT_GT(this->Commands().size(), commands);
    EXPECT_EQ(this->Commands().back().code, platform::kSliderMoved);

    ui.SetSliderRange(w, id, 70, 80, 5);  // the value follows into a narrower range
    EXPECT_EQ(ui.SliderValue(w, id), 70);
    ui.Enable(w, id, false);
    const size_t before = this->Commands().size();
    this->driver.Key(w, id, kRight, false);
    this->driver.Drag(w, id, 80);
    EXPECT_EQ(ui.SliderValue(w, id), 70);
    EXPECT_EQ(this->Commands().size(), before);
}

// A strip ten seconds long with a band from 2 s to 6 s: an edge dragged, a
// drag across, a click; each reported once, in frames, as the strip's
// geometry says; the strip grows with the window.
TYPED_TEST_P(WindowSystemConformance, AWaveformStripReportsItsBandEditsAndClicksInFrames) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    constexpr uint64_t kFrames = 441000;
    auto peaks = std::make_shared<platform::WavePeaks>(kFrames);
    const std::vector<int16_t> loud(2 * kFrames, 12000);
    peaks->Add(loud.data(), kFrames, 2);
    ui.SetWaveformPeaks(w, ids::kCdWaveform, peaks);
    platform::WaveformMarks marks;
    marks.band = true;
    marks.bandFirst = 88200;
    marks.bandLast = 264600;
    ui.SetWaveformMarks(w, ids::kCdWaveform, marks);
    const platform::Rect r = ui.ControlRect(w, ids::kCdWaveform);
    const int width = r.right - r.left;
    ASSERT_GT(width, 100);
    auto xOf = [&](uint64_t frame) { return static_cast<int>(frame * static_cast<uint64_t>(width) / kFrames); };
    // A frame from a pixel: within one pixel's frames.
    const double pixel = static_cast<double>(kFrames) / width;

    auto edits = [&] {
        std::vector<Seen> out;
        for (const Seen& s : this->seen)
            if (s.type == EventType::WaveformEdit) out.push_back(s);
        return out;
    };
    this->driver.DragWaveform(w, ids::kCdWaveform, xOf(264600), xOf(352800));  // the end edge to 8 s
    this->driver.DragWaveform(w, ids::kCdWaveform, xOf(44100), xOf(132300));   // across, 1 s to 3 s
    this->driver.DragWaveform(w, ids::kCdWaveform, xOf(396900), xOf(396900));  // a click at 9 s
    // Each drag reports the band as it goes, then the edit at the release.
    std::vector<Seen> e, held;
    for (const Seen& s : edits()) {
        if (s.code != platform::kWaveformDragging) {
            e.push_back(s);
            continue;
        }
        if (!held.empty() && held.size() == e.size() + 1) held.back() = s;
        else held.push_back(s);
    }
    ASSERT_EQ(e.size(), 3u);
    ASSERT_EQ(held.size(), 2u) << "a click is no drag";
    // The last band held: from the edge that stays to on the way to the release.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(held[i].from, e[i].from) << i;
        EXPECT_GT(held[i].to, held[i].from) << i;
        EXPECT_LE(held[i].to, e[i].to) << i;
    }
    for (const Seen& s : e) EXPECT_EQ(s.id, ids::kCdWaveform);
    EXPECT_EQ(e[0].code, platform::kWaveformBand);
    EXPECT_NEAR(double(e[0].from), 88200, pixel);
    EXPECT_NEAR(double(e[0].to), 352800, pixel);
    EXPECT_EQ(e[1].code, platform::kWaveformBand);
    EXPECT_NEAR(double(e[1].from), 44100, pixel);
    EXPECT_NEAR(double(e[1].to), 132300, pixel);
    EXPECT_EQ(e[2].code, platform::kWaveformSeek);
    EXPECT_NEAR(double(e[2].from), 396900, pixel);

    // Without peaks the strip reports nothing.
    ui.SetWaveformPeaks(w, ids::kCdWaveform, nullptr);
    const size_t before = edits().size();
    this->driver.DragWaveform(w, ids::kCdWaveform, 10, 60);
    EXPECT_EQ(edits().size(), before);

    const auto [w0, h0] = this->driver.ClientSize(w);
    this->driver.Resize(w, 2 * w0, 2 * h0);
    const platform::Rect grown = ui.ControlRect(w, ids::kCdWaveform);
    EXPECT_GE(grown.right - grown.left, 2 * width - 2);
    EXPECT_GE(grown.bottom - grown.top, 2 * (r.bottom - r.top) - 2);
}

TYPED_TEST_P(WindowSystemConformance, MenuMarksAndGreying) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    ui.CheckMenuItem(w, ids::kMenuRealPitch, true);
    EXPECT_TRUE(ui.IsMenuItemChecked(w, ids::kMenuRealPitch));
    EXPECT_FALSE(ui.IsMenuItemChecked(w, ids::kMenuOctaveDown));
    ui.EnableMenuItem(w, ids::kMenuSaveUnconverted, false);
    EXPECT_FALSE(ui.IsMenuItemEnabled(w, ids::kMenuSaveUnconverted));
    // A greyed entry must both report false and send nothing, which the next line checks.
    EXPECT_FALSE(this->driver.ChooseMenu(w, ids::kMenuSaveUnconverted));
    EXPECT_TRUE(this->Commands().empty());
    EXPECT_TRUE(this->driver.ChooseMenu(w, ids::kMenuSaveConverted));
    ASSERT_EQ(this->Commands().size(), 1u);
    EXPECT_EQ(this->Commands()[0].id, ids::kMenuSaveConverted);
    EXPECT_EQ(this->Commands()[0].code, 0);
}

TYPED_TEST_P(WindowSystemConformance, AutoRadioButtonSelectsItselfAndClearsItsGroup) {
    // The dialog template is opened as a plain window here, without a modal loop, so the driver
    // can click in it directly.
    WindowHandle d = this->Make("CDSettings");
    auto& ui = this->ui();
    this->driver.Click(d, ids::kFocusToPauseRadio);
    EXPECT_TRUE(ui.GetCheck(d, ids::kFocusToPauseRadio));
    EXPECT_FALSE(ui.GetCheck(d, ids::kFocusToStopRadio));
    this->driver.Click(d, ids::kFocusToStopRadio);
    EXPECT_FALSE(ui.GetCheck(d, ids::kFocusToPauseRadio));
    EXPECT_TRUE(ui.GetCheck(d, ids::kFocusToStopRadio));
}

TYPED_TEST_P(WindowSystemConformance, EventsPostedFromAnotherThreadArriveInOrder) {
    WindowHandle w = this->Make("Lentaro", false);
    auto& ui = this->ui();
    // The thread only posts. The handler runs on the main thread inside PumpEvents, so seen needs
    // no lock.
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            Event e;
            e.type = EventType::Command;
            e.id = 1000 + i;
            ui.PostEvent(w, e);
        }
    });
    // All 200 events are waiting once the thread has ended, and the single pump that follows has
    // to deliver every one.
    poster.join();
    ui.PumpEvents();
    const auto commands = this->Commands();
    ASSERT_EQ(commands.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(commands[static_cast<size_t>(i)].id, 1000 + i);
}

TYPED_TEST_P(WindowSystemConformance, PumpDispatchesDueTimersAndPostedEvents) {
    WindowHandle w = this->Make("Lentaro", false);
    auto& ui = this->ui();
    ui.SetTimer(w, 3, 20);
    Event e;
    e.type = EventType::Command;
    e.id = 555;
    ui.PostEvent(w, e);
    // Up to three ticks of the 20 ms timer fall due in this time.
    this->driver.Sleep(60);
    EXPECT_EQ(this->CountOf(EventType::Timer), 0);  // nothing runs without a pump
    ui.PumpEvents();
    EXPECT_EQ(this->CountOf(EventType::Command, 555), 1);
    // At least one, not three: a backend may merge missed ticks.
    EXPECT_GE(this->CountOf(EventType::Timer, 3), 1);
    ui.KillTimer(w, 3);
    this->driver.Sleep(60);
    // Taken after the sleep and before the pump, so a tick delivered for the killed timer would
    // show as a rise.
    const int timers = this->CountOf(EventType::Timer, 3);
    ui.PumpEvents();
    EXPECT_EQ(this->CountOf(EventType::Timer, 3), timers);
}

TYPED_TEST_P(WindowSystemConformance, NestedMessageBoxStillRunsTimers) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    ui.SetTimer(w, 3, 10);
    this->driver.AnswerNextBoxAfter(150);
    const auto answer = ui.MessageBox(w, "Box text", "Lentaro", platform::MessageButtons::Ok,
                                      platform::MessageIcon::None);
    ui.KillTimer(w, 3);
    EXPECT_EQ(answer, platform::MessageAnswer::Ok);
    // In 150 ms about 15 ticks fit; asking for 3 leaves room for a slow real clock.
    EXPECT_GE(this->CountOf(EventType::Timer, 3), 3);
}

// What a close signal relies on: a descriptor the program watches is served
// inside a box's own loop, and dismissing ends that box and every box and
// dialog asked for afterwards at once, nobody having answered.
TYPED_TEST_P(WindowSystemConformance, AWatchedDescriptorIsServedInABoxWhichDismissingEnds) {
    WindowHandle w = this->Make("Lentaro");
    auto& ui = this->ui();
    int fds[2];
    // The reading end must not block: the callback reads until read() fails on the empty pipe, and
    // would otherwise hang there.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    int served = 0;
    ui.WatchReadable(fds[0], [&] {
        char byte;
        while (read(fds[0], &byte, 1) == 1) ++served;
        ui.DismissModals();
    });
    // Written before the box opens, so the descriptor is already readable when the box's own loop
    // starts.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    this->driver.AnswerNextBoxAfter(600000);  // nobody answers for ten minutes
    EXPECT_EQ(ui.MessageBox(w, "Box text", "Lentaro", platform::MessageButtons::Ok, platform::MessageIcon::None),
              platform::MessageAnswer::Ok);
    EXPECT_EQ(served, 1);
    // No further byte is written, so this box ends because of the earlier dismissal. With a Cancel
    // button on offer the answer is Cancel, where the OK box could only give Ok.
    EXPECT_EQ(ui.MessageBox(w, "Save?", "Lentaro", platform::MessageButtons::YesNoCancel, platform::MessageIcon::None),
              platform::MessageAnswer::Cancel);
    // The handler never calls EndDialog, so the result comes from the dismissal.
    EXPECT_EQ(ui.RunModalDialog("CDSettings", w, [](WindowHandle, const Event&) { return false; }), 2);
    platform::SaveDialogRequest save;
    EXPECT_FALSE(ui.SaveFileDialog(w, save));
    // A null callback ends the watch. It must come before close(), because the system may give the
    // same number to the next file opened.
    ui.WatchReadable(fds[0], nullptr);
    close(fds[0]);
    close(fds[1]);
}

REGISTER_TYPED_TEST_SUITE_P(WindowSystemConformance, CreateArrivesBeforeCreationReturnsAndDestroyWithinDestroy,
                            TemplateGivesTextsAndInitialStates, AutoCheckBoxFlipsItsOwnMarkOnAClick,
                            ClickOnDisabledControlDoesNothing, FocusMovesAndNeverRestsOnADisabledControl,
                            UserListSelectionIsConfirmedProgrammaticIsNot, ButtonIsPushedOnlyWhileHeld,
                            TypingHonoursTheEditLimitSettingTextDoesNot, KeyFilterRunsFirstAndCanSwallowTheKey,
                            SpaceOrEnterOnAButtonClicksIt, TheMainWindowGrowsWithItsControlsInProportion,
                            SliderMovesByKeysAndDragsWithinItsRange, MenuMarksAndGreying,
                            AWaveformStripReportsItsBandEditsAndClicksInFrames,
                            AutoRadioButtonSelectsItselfAndClearsItsGroup,
                            EventsPostedFromAnotherThreadArriveInOrder, PumpDispatchesDueTimersAndPostedEvents,
                            NestedMessageBoxStillRunsTimers, AWatchedDescriptorIsServedInABoxWhichDismissingEnds);

}  // namespace conformance
