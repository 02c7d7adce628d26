// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/live_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "resources/control_ids.h"
#include "shell/focus_ring.h"

namespace shell {

namespace {

using platform::Ui;
using platform::WindowHandle;

constexpr int kFields[] = {ids::kLiveSpeedField, ids::kLiveSemitonesField, ids::kLiveCentsField};
constexpr int kSemitoneLimit = 12;
constexpr int kCentsLimit = 50;

// A whole number, with an optional sign; nothing else.
std::optional<int> Number(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return static_cast<int>(value);
}

// "+3", "0", "-3".
std::string Signed(int value) {
    char text[8];
    std::snprintf(text, sizeof text, value == 0 ? "%d" : "%+d", value);
    return text;
}

// What the fields say, brought into range; a field that holds no number
// keeps the value in force.
void Commit(session::Session& session, WindowHandle mainWindow) {
    const cd::CDPlayer& cd = *session.Cd();
    const int semitonesNow = static_cast<int>(std::lround(cd.LivePitch() / 100.0));
    const int speed = Number(Ui().GetText(mainWindow, ids::kLiveSpeedField)).value_or(cd.LiveSpeed());
    const int semitones = std::clamp(Number(Ui().GetText(mainWindow, ids::kLiveSemitonesField)).value_or(semitonesNow),
                                     -kSemitoneLimit, kSemitoneLimit);
    const int cents = std::clamp(Number(Ui().GetText(mainWindow, ids::kLiveCentsField))
                                     .value_or(cd.LivePitch() - 100 * semitonesNow),
                                 -kCentsLimit, kCentsLimit);
    session.SetLive(speed, 100 * semitones + cents);
    ShowLive(session, mainWindow);
}

// A drag moves the slider many times a second: the field follows each move,
// the player hears the speed at most once per kSliderSpacingMs, and the last
// value of a drag always gets through.
constexpr uint32_t kSliderSpacingMs = 40;

struct SliderThrottle {
    uint32_t lastTold = 0;
    bool told = false;    // lastTold holds a time
    bool waiting = false; // the timer runs for a value not yet told
};
SliderThrottle throttle;

void TellSliderSpeed(session::Session& session, WindowHandle mainWindow) {
    throttle.lastTold = Ui().NowMs();
    throttle.told = true;
    session.SetLive(Ui().SliderValue(mainWindow, ids::kLiveSpeedSlider), session.Cd()->LivePitch());
    ShowLive(session, mainWindow);
}

}  // namespace

void OnLiveSlider(session::Session& session, WindowHandle mainWindow) {
    Ui().SetText(mainWindow, ids::kLiveSpeedField, std::to_string(Ui().SliderValue(mainWindow, ids::kLiveSpeedSlider)));
    if (throttle.waiting) return;
    const uint32_t since = Ui().NowMs() - throttle.lastTold;
    if (!throttle.told || since >= kSliderSpacingMs) {
        TellSliderSpeed(session, mainWindow);
        return;
    }
    throttle.waiting = true;
    Ui().SetTimer(mainWindow, ids::kLiveSliderTimer, kSliderSpacingMs - since);
}

void OnLiveSliderTimer(session::Session& session, WindowHandle mainWindow) {
    Ui().KillTimer(mainWindow, ids::kLiveSliderTimer);
    if (!throttle.waiting) return;
    throttle.waiting = false;
    TellSliderSpeed(session, mainWindow);
}

void InstallLiveControls(session::Session& session, WindowHandle mainWindow) {
    throttle = SliderThrottle{};
    Ui().SetSliderRange(mainWindow, ids::kLiveSpeedSlider, platform::kLiveSpeedMin, platform::kLiveSpeedMax, 10);
    for (int id : kFields) {
        Ui().SetEditLimit(mainWindow, id, 3);
        // Enter commits what was typed; Tab goes on round the ring.
        Ui().SetKeyFilter(mainWindow, id, [&session](WindowHandle w, int controlId, const platform::KeyEvent& key) {
            if (key.key == platform::kKeyEnter) Commit(session, w);
            return FocusRingProc(session, w, controlId, key);
        });
    }
    ShowLive(session, mainWindow);
}

void ShowLive(const session::Session& session, WindowHandle mainWindow) {
    const cd::CDPlayer& cd = *session.Cd();
    const int semitones = static_cast<int>(std::lround(cd.LivePitch() / 100.0));
    const int cents = cd.LivePitch() - 100 * semitones;
    Ui().SetText(mainWindow, ids::kLiveSpeedField, std::to_string(cd.LiveSpeed()));
    Ui().SetSliderValue(mainWindow, ids::kLiveSpeedSlider, cd.LiveSpeed());
    Ui().SetText(mainWindow, ids::kLiveSemitonesField, Signed(semitones));
    Ui().SetText(mainWindow, ids::kLiveCentsField, Signed(cents));
}

}  // namespace shell
