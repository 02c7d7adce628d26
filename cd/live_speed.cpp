// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>

#include "cd/cd_player.h"

namespace cd {

void CDPlayer::SetLive(int speedPercent, int cents) {
    liveSpeed = std::clamp(speedPercent, platform::kLiveSpeedMin, platform::kLiveSpeedMax);
    livePitch = std::clamp(cents, -platform::kLivePitchLimit, platform::kLivePitchLimit);
    TellLive();
}

void CDPlayer::HoldLiveAtNormal(bool hold) {
    if (hold == liveHeld) return;
    liveHeld = hold;
    TellLive();
}

// A drive opened later is told what was chosen before.
void CDPlayer::TellLive() {
    if (deviceId == kNoCdDevice) return;
    platform::CdAudio().SetLive(deviceId, liveHeld ? 100 : liveSpeed, liveHeld ? 0 : livePitch);
}

}  // namespace cd
