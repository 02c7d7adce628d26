// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The join of a looped passage, for the disc and for a recording alike: the
// pass's last frames fade into the frames just as far before the place the
// next pass starts from, so the loop plays as smoothly as the music is there.
// Before the source's first frame there is silence.
#include <cstdint>

namespace platform {

// The faded part of a read. Positions are in the caller's units (bytes,
// frames), `frameUnits` of them to a frame.
struct LoopCrossfade {
    uint64_t offset = 0;      // units from the read's start to its first faded frame
    uint64_t firstIndex = 0;  // that frame's place among the fade's frames
    uint64_t frames = 0;      // faded frames in the read
    uint64_t silent = 0;      // the first of them, which fade into silence
    uint64_t leadFrom = 0;    // where the frames the others fade into begin
};

// Plans the read of `units` from `at` in a pass that ends at `end` and whose
// last `fadeFrames` frames fade into those before `nextStart`. False when no
// frame of the read is faded.
bool PlanLoopCrossfade(uint64_t nextStart, uint64_t end, uint64_t fadeFrames, uint64_t frameUnits, uint64_t at,
                       uint64_t units, LoopCrossfade* plan);

// Frame `index` of the fade: the ending pass's sample mixed with the next
// pass's, whose share grows from the first frame to the last.
float CrossfadeMix(float ending, float next, uint64_t index, uint64_t fadeFrames);

// A mixed sample back as 16-bit.
int16_t RoundToInt16(float sample);

}  // namespace platform
