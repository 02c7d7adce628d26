// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/status_note.h"

#include "platform/shell_services.h"
#include "resources/control_ids.h"

namespace shell {

namespace {

std::string before;  // what the bar said under the note
std::string shown;   // the note; empty when none is up

std::string BarText() {
    const platform::WindowHandle w = platform::MainWindow();
    return w ? platform::Ui().GetText(w, ids::kStatusBar) : std::string();
}

}  // namespace

void ShowStatusNote(const std::string& text) {
    const std::string now = BarText();
    if (shown.empty() || now != shown) before = now;
    shown = text;
    platform::SetStatusText(text.c_str());
}

void EndStatusNote() {
    if (!shown.empty() && BarText() == shown) platform::SetStatusText(before.c_str());
    shown.clear();
}

}  // namespace shell
