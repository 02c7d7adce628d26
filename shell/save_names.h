// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Save dialogs propose: the folder of the last save (kept from run
// to run), else the user's Music folder, and a name made of the source's title
// and the recorded passage, such as "solo 0m12s-0m20s.wav".
#include <cstdint>
#include <string>

#include "session/session.h"

namespace shell {

// A recording has just started at `tmsf` (the passage's start) in the current track.
void NoteRecordingStart(const session::Session& session, uint32_t tmsf);
// What the Save dialog proposes: the folder and a name of the source and passage.
std::string ProposedSavePath(const session::Session& session, wave::SavedFile which);

// The folder of the last save, from and to the settings file.
void LoadSaveFolder();
// False when the file could not take it.
bool StoreSaveFolder();

// "<title> 0m12s-0m20s.wav", or "<title> 0m12s-0m20s 50%.wav" with the time
// stretch of a converted save; characters a file name cannot hold become
// blanks, and a missing title is "Untitled".
std::string SuggestedFileName(const std::string& title, uint32_t startSecond, uint32_t endSecond,
                              const std::string& stretch = {});

}  // namespace shell
