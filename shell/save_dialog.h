// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Save Unconverted and Save Converted: the Save dialog, the question before
// an existing file is replaced, then the export itself under the wait cursor.
#include <string>

#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

void SaveWithDialog(session::Session& session, platform::WindowHandle mainWindow, wave::SavedFile which);
// The full path of the last export that succeeded in this run; empty before one.
std::string LastSavedPath();
// Start-up: no save made yet.
void ForgetSaves();

}  // namespace shell
