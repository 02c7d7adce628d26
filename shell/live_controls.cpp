// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/live_controls.h"

#include <algorithm>
#include <cmath>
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

bool LiveFieldProc(session::Session& session, WindowHandle mainWindow, int controlId, const platform::KeyEvent& key) {
    const int* at = std::find(std::begin(kFields), std::end(kFields), controlId);
    const auto position = at - std::begin(kFields);
    if (key.key == platform::kKeyEnter) {
        Commit(session, mainWindow);
    } else if (key.key == platform::kKeyTab) {
        const auto next = position + (key.shift ? -1 : +1);
        if (next < 0) FocusControl(mainWindow, ids::kCycleEndField);
        else if (next >= static_cast<long>(std::size(kFields))) FocusControl(mainWindow, ids::kWavePlay);
        else Ui().SetFocus(mainWindow, kFields[next]);
    }
    return true;
}

}  // namespace

void InstallLiveControls(session::Session& session, WindowHandle mainWindow) {
    for (int id : kFields) {
        Ui().SetEditLimit(mainWindow, id, 3);
        Ui().SetKeyFilter(mainWindow, id, [&session](WindowHandle w, int controlId, const platform::KeyEvent& key) {
            return LiveFieldProc(session, w, controlId, key);
        });
    }
    ShowLive(session, mainWindow);
}

void ShowLive(const session::Session& session, WindowHandle mainWindow) {
    const cd::CDPlayer& cd = *session.Cd();
    const int semitones = static_cast<int>(std::lround(cd.LivePitch() / 100.0));
    const int cents = cd.LivePitch() - 100 * semitones;
    Ui().SetText(mainWindow, ids::kLiveSpeedField, std::to_string(cd.LiveSpeed()));
    Ui().SetText(mainWindow, ids::kLiveSemitonesField, Signed(semitones));
    Ui().SetText(mainWindow, ids::kLiveCentsField, Signed(cents));
}

}  // namespace shell
