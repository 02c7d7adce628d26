// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/climb_status.h"

#include <cstdio>

#include "platform/shell_services.h"
#include "shell/stretch_names.h"

namespace shell {

// Turns a climb position into the status bar's line: a step from 0 to kLastStretch picks its name
// and shows pass and total, while a step outside that range reads as full speed, without a total.
std::string ClimbStatusText(const wave::LadderPosition& heard) {
    char text[48];
    if (heard.step < 0 || heard.step > kLastStretch)
        std::snprintf(text, sizeof text, "Full speed: pass %d", heard.pass);
    else
        std::snprintf(text, sizeof text, "%s: pass %d of %d", kStretchNames[heard.step], heard.pass, heard.passes);
    return text;
}

void ShowClimbStatus(platform::WindowHandle, const wave::LadderPosition& heard) {
    platform::SetStatusText(ClimbStatusText(heard).c_str());
}

}  // namespace shell
