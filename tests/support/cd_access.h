// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD transport's own state, for tests that set up a disc no drive here
// reports (a track count, track lengths, a current track without the drive
// moving to it).
#include "cd/cd_player.h"

namespace cd {

struct CDPlayerTestAccess {
    explicit CDPlayerTestAccess(CDPlayer& cd)
        : currentTrack(cd.currentTrack), trackCount(cd.trackCount), trackLengths(cd.trackLengths) {}
    static void SetCurrentTrack(CDPlayer& cd, int32_t track) { cd.currentTrack = track; }

    int32_t& currentTrack;
    int32_t& trackCount;
    uint32_t (&trackLengths)[kMaxTracks];
};

}  // namespace cd
