// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A digital CD line (a drive read digitally, a disc image, an audio file or
// folder, the demo disc) can give a passage's frames straight from its source,
// as fast as it reads, where a recording would wait for them to play. They are
// the frames the line would carry, so a recording made of them is the one the
// line would give.
#include <cstddef>
#include <cstdint>

namespace platform {

class CdPassageSource {
public:
    virtual ~CdPassageSource() = default;
    // The frames of the disc (44100 Hz) from the TMSF start to the TMSF end,
    // the end not included; false when the passage cannot be read this way.
    virtual bool PassageFrames(uint32_t fromTmsf, uint32_t toTmsf, uint64_t* from, uint64_t* to) = 0;
    // Interleaved stereo frames from `frame` on, as they would play.
    virtual void ReadPassage(uint64_t frame, int16_t* interleavedStereo, size_t frames) = 0;
};

// The source in the drive, or none.
void InstallCdPassageSource(CdPassageSource* source);
CdPassageSource* CdPassages();

}  // namespace platform
