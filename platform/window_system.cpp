// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_system.h"

#include <cstdio>
#include <cstdlib>

#include "resources/control_ids.h"

namespace platform {

// The templates name these controls; the window system gives them their meaning.
static_assert(ids::kDialogOk == kOkCommand && ids::kDialogCancel == kCancelCommand);
static_assert(ids::kProgressCancel == kCancelCommand && ids::kStatusBar == kStatusBarId);

namespace {
WindowSystem* installed = nullptr;
}

void InstallWindowSystem(WindowSystem* system) { installed = system; }

WindowSystem& Ui() {
    if (!installed) {
        std::fputs("lentaro: no window system installed\n", stderr);
        std::abort();
    }
    return *installed;
}

}  // namespace platform
