// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/focus_ring.h"

#include <algorithm>
#include <iterator>

#include "resources/control_ids.h"
#include "shell/main_window.h"
#include "shell/time_field_feedback.h"

namespace shell {

namespace {

// The order the keyboard walks: the CD pane as laid out, then the wave pane.
constexpr int kRing[] = {
    ids::kCdPlay,           ids::kCdPause,          ids::kCdStop,          ids::kCdEject,
    ids::kCdRew,            ids::kCdForw,           ids::kTrackList,       ids::kCycleStartField,
    ids::kCdCycleBox,       ids::kCycleEndField,    ids::kLiveSpeedSlider, ids::kLiveSpeedField,
    ids::kLiveSemitonesField, ids::kLiveCentsField, ids::kWavePlay,        ids::kWaveStop,
    ids::kWaveRec,          ids::kWaveDrop,         ids::kSectionStartField, ids::kSectionCycleBox,
    ids::kSectionEndField,
};
constexpr int kRingSize = static_cast<int>(std::size(kRing));

// Where `id` stands in the ring; -1 when it is not there.
int PositionOf(int id) {
    const int* at = std::find(std::begin(kRing), std::end(kRing), id);
    return at == std::end(kRing) ? -1 : static_cast<int>(at - std::begin(kRing));
}

// The id of the first enabled control after (direction +1) or before (-1) ring
// position `position`.
int Step(platform::WindowHandle mainWindow, int position, int direction) {
    int p = position;
    // At most one lap: most of the CD pane is never disabled, but a window
    // that lost them all must not hang the keyboard.
    for (int i = 0; i < kRingSize; ++i) {
        p = (p + direction + kRingSize) % kRingSize;
        if (platform::Ui().IsEnabled(mainWindow, kRing[p])) return kRing[p];
    }
    return kRing[position];
}

}  // namespace

void InstallFocusRing(session::Session& session, platform::WindowHandle mainWindow) {
    for (int id : kRing)
        platform::Ui().SetKeyFilter(mainWindow, id,
                                    [&session](platform::WindowHandle w, int controlId, const platform::KeyEvent& key) {
                                        return FocusRingProc(session, w, controlId, key);
                                    });
}

bool FocusRingProc(session::Session& session, platform::WindowHandle mainWindow, int controlId,
                   const platform::KeyEvent& key) {
    const int position = PositionOf(controlId);
    if (position < 0) return true;
    if (key.key == platform::kKeyTab) {
        platform::Ui().SetFocus(mainWindow, Step(mainWindow, position, key.shift ? -1 : +1));
    } else if (key.key == platform::kKeyEnter) {
        CommitTimeField(session, mainWindow, controlId);
        // A key filter runs outside the window's events: the strips follow the typed time now.
        TheMainWindow().SyncStrips(mainWindow);
    }
    return true;
}

void FocusControl(platform::WindowHandle mainWindow, int id) {
    const int position = PositionOf(id);
    if (position >= 0 && !platform::Ui().IsEnabled(mainWindow, id)) id = Step(mainWindow, position, +1);
    platform::Ui().SetFocus(mainWindow, id);
}

}  // namespace shell
