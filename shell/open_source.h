// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening a source of music while the program runs: File > Open..., Open
// Folder..., Open CD Drive, Open Demo Disc and Recent, a file or folder dropped
// on the window, and the program's argument at start. Opening is a disc change:
// the CD stops and the track list, lengths and cycle fields are rebuilt; the
// recording stays. A source that does not open says why in a box, and the
// previous one stays in the drive. Every source opened goes to the front of the
// recent list, and the passage last set in it comes back when it is opened again.
#include <string>

#include "platform/window_system.h"
#include "session/session.h"

namespace shell {

// The commands of the File menu's open items; false for any other id.
bool RunOpenCommand(session::Session& session, platform::WindowHandle mainWindow, int id);
void OpenDroppedPath(session::Session& session, platform::WindowHandle mainWindow, const std::string& path);

// Start-up, before the CD transport exists: the source by precedence (the
// argument, then LENTARO_CD, then the last source opened if it still opens;
// otherwise the platform's own choice stands: the first drive, else the demo
// disc). Reads the recent list.
void ChooseStartSource(const std::string& argument);
// After the CD transport has read the disc: the passage of a recent source,
// the title, the recent items.
void FinishStartSource(session::Session& session, platform::WindowHandle mainWindow);
// Once the window is shown: the box for an argument that did not open.
void ReportStartSourceFailure(platform::WindowHandle mainWindow);

// Greys the open items with the File menu's other items (while recording,
// playing or converting), Open CD Drive also without a drive; writes the
// recent items' texts, greying those whose file is gone.
void UpdateOpenItems(platform::WindowHandle mainWindow, bool idle);

// The window title follows the current track: "Lentaro - <title>".
void ShowSourceTitle(const session::Session& session, platform::WindowHandle mainWindow);
// The name of the current track (else of the disc); empty when it has none.
std::string CurrentTitle(const session::Session& session);

// How many sources have been put in so far: a source opened again may have changed.
int SourceOpenings();

// A path as given (relative, with a trailing slash) as the recent list keeps it.
std::string SourcePathOf(const std::string& typed);
// The source in the drive as the recent list names it; empty when the
// program did not open it.
const std::string& CurrentSourceName();

// Shutdown: the passage of the source in the drive, then the recent list, to the settings file.
bool SaveOpenedSources(const session::Session& session);

}  // namespace shell
