#pragma once
// Disc sources named by a path in LENTARO_CD, and the first CD drive.
#include <memory>
#include <string>

#include "platform/disc/disc_source.h"

namespace platform::disc {

// A drive's device node, a disc image (.cue, .toc, .nrg), an audio file or a
// folder of audio files. Null, with `reason` set, when it cannot be read.
std::unique_ptr<DiscSource> OpenPathSource(const std::string& path, std::string* reason);

// The first drive libcdio finds; null when there is none.
std::unique_ptr<DiscSource> OpenFirstDrive();

}  // namespace platform::disc
