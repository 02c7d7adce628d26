// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/climb_status.h"

#include <cstdio>
#include <optional>

#include "shell/status_note.h"

namespace shell {

// A position without a step is the climb's arrival at full speed, where passes are counted with no
// total: pass 4 gives "Full speed: pass 4".
std::string ClimbStatusText(const wave::LadderPosition& heard) {
    char text[48];
    if (!heard.step)
        std::snprintf(text, sizeof text, "Full speed: pass %d", heard.pass);
    else
        std::snprintf(text, sizeof text, "%s: pass %d of %d", conversion::StepName(*heard.step), heard.pass,
                      heard.passes);
    return text;
}

namespace {
// The step passed by in this climb, said with each pass until it ends.
std::string passedBy;
std::optional<wave::LadderPosition> lastHeard;

// Joins whichever parts are set, so a step passed by before the first pass is heard stands alone,
// without the "; ".
void Show() {
    const std::string pass = lastHeard ? ClimbStatusText(*lastHeard) : std::string();
    ShowStatusNote(passedBy.empty() ? pass : pass.empty() ? passedBy : pass + "; " + passedBy);
}
}  // namespace

void ShowClimbStatus(const wave::LadderPosition& heard) {
    lastHeard = heard;
    Show();
}

void ShowStepPassedBy(const std::string& text) {
    passedBy = text;
    Show();
}

void EndClimbStatus() {
    // With no climb line up, EndStatusNote is not called, so a repeated call changes nothing.
    if (!lastHeard && passedBy.empty()) return;
    lastHeard.reset();
    // Cleared here, or the next climb's passes would carry this text too.
    passedBy.clear();
    EndStatusNote();
}

}  // namespace shell
