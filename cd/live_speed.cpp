// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>

#include "cd/cd_player.h"

namespace cd {

void CDPlayer::SetLive(int speedPercent, int cents) {
    liveSpeed = std::clamp(speedPercent, platform::kLiveSpeedMin, platform::kLiveSpeedMax);
    livePitch = std::clamp(cents, -platform::kLivePitchLimit, platform::kLivePitchLimit);
    // A climb goes on from the speed the user chose now.
    climbSpeed = liveSpeed;
    climbing = climbing && liveSpeed < 100;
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
    platform::CdAudio().SetLive(deviceId, liveHeld ? 100 : HeardLiveSpeed(), liveHeld ? 0 : livePitch);
}

void CDPlayer::SetLiveClimb(bool on, int stepPercent, int passesPerStep) {
    climbOn = on;
    climbStep = std::clamp(stepPercent, 1, 20);
    climbPasses = std::max(passesPerStep, 1);
}

// Play from the cycle's start: a climb begins; any other play hears the
// chosen speed.
void CDPlayer::StartClimb() {
    climbing = climbOn && cycleOn && liveSpeed < 100;
    climbSpeed = liveSpeed;
    climbPass = 0;
    TellLive();
}

// The drive loops by itself; a pass is seen as the position going back.
void CDPlayer::ClimbTick(uint32_t before) {
    if (!climbing || climbSpeed >= 100 || !cycleOn || notPlaying) return;
    const auto seconds = [](uint32_t tmsf) { return platform::TmsfMinute(tmsf) * 60 + platform::TmsfSecond(tmsf); };
    if (seconds(position) >= seconds(before)) return;
    ++climbPass;
    if (climbPass % climbPasses == 0) {
        climbSpeed = std::min(100, climbSpeed + climbStep);
        TellLive();
    }
    char text[48];
    std::snprintf(text, sizeof text, "Speed %d%%, pass %d", climbSpeed, climbPass + 1);
    Status(text);
}

}  // namespace cd
