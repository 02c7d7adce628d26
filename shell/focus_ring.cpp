// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/focus_ring.h"

#include "resources/control_ids.h"
#include "shell/time_field_feedback.h"

namespace shell {

namespace {

// The id of the first enabled control after (direction +1) or before (-1) ring
// position `position`.
int Step(platform::WindowHandle mainWindow, int position, int direction) {
    int p = position;
    // At most one lap: controls 204..210 are never disabled, but a window that
    // lost them all must not hang the keyboard.
    for (int i = 0; i < kRingSize; ++i) {
        p = (p + direction + kRingSize) % kRingSize;
        if (platform::Ui().IsEnabled(mainWindow, kFirstRingId + p)) return kFirstRingId + p;
    }
    return kFirstRingId + position;
}

}  // namespace

void InstallFocusRing(session::Session& session, platform::WindowHandle mainWindow) {
    for (int position = 0; position < kRingSize; ++position)
        platform::Ui().SetKeyFilter(mainWindow, kFirstRingId + position,
                                    [&session](platform::WindowHandle w, int controlId, const platform::KeyEvent& key) {
                                        return FocusRingProc(session, w, controlId, key);
                                    });
}

bool FocusRingProc(session::Session& session, platform::WindowHandle mainWindow, int controlId,
                   const platform::KeyEvent& key) {
    const int position = controlId - kFirstRingId;
    if (position < 0 || position >= kRingSize) return true;
    if (key.key == platform::kKeyTab) {
        platform::Ui().SetFocus(mainWindow, Step(mainWindow, position, key.shift ? -1 : +1));
    } else if (key.key == platform::kKeyEnter) {
        CommitTimeField(session, mainWindow, controlId);
    }
    return true;
}

void FocusControl(platform::WindowHandle mainWindow, int id) {
    const int position = id - kFirstRingId;
    if (position >= 0 && position < kRingSize && !platform::Ui().IsEnabled(mainWindow, id))
        id = Step(mainWindow, position, +1);
    platform::Ui().SetFocus(mainWindow, id);
}

}  // namespace shell
