// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/climb_status.h"

#include <cstdio>

#include "platform/shell_services.h"

namespace shell {

std::string ClimbStatusText(const wave::LadderPosition& heard) {
    char text[48];
    if (!heard.step)
        std::snprintf(text, sizeof text, "Full speed: pass %d", heard.pass);
    else
        std::snprintf(text, sizeof text, "%s: pass %d of %d", conversion::StepName(*heard.step), heard.pass,
                      heard.passes);
    return text;
}

void ShowClimbStatus(const wave::LadderPosition& heard) { platform::SetStatusText(ClimbStatusText(heard).c_str()); }

}  // namespace shell
