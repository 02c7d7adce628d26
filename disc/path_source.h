// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Disc sources named by a path (LENTARO_CD, the File menu, a drop, the
// program's argument), and the first CD drive.
#include <memory>
#include <string>

#include "disc/disc_source.h"

namespace platform::disc {

// A drive's device node, a disc image (.cue, .toc, .nrg), an audio file or a
// folder of audio files, with the titles they carry (cue TITLE, CD-TEXT, tags)
// or else their file names. Null, with `reason` set in plain words ("no such
// file", "not an audio file", "the cue sheet names a missing file: x.bin"),
// when it cannot be read.
std::unique_ptr<DiscSource> OpenPathSource(const std::string& path, std::string* reason);

// The first drive libcdio finds, and its device node when asked; null when there is none.
std::unique_ptr<DiscSource> OpenFirstDrive(std::string* devicePath = nullptr);
bool AnyCdDrive();

}  // namespace platform::disc
