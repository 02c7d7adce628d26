// SPDX-License-Identifier: GPL-3.0-or-later
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "session/session.h"

namespace session {

namespace {

// "Speed 75%, pitch +1 semitone -20 cents": semitones to the nearest, and
// the fine tune of at most 50 cents either way.
std::string LiveText(int speed, int cents) {
    const int semitones = static_cast<int>(std::lround(cents / 100.0));
    const int fine = cents - 100 * semitones;
    char text[80];
    int n = std::snprintf(text, sizeof text, "Speed %d%%, pitch %+d semitone%s", speed, semitones,
                          std::abs(semitones) == 1 ? "" : "s");
    if (fine != 0) std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %+d cents", fine);
    return text;
}

}  // namespace

void Session::SetLive(int speedPercent, int cents) {
    cd_->SetLive(speedPercent, cents);
    Tell(SessionEvent::Kind::Status, LiveText(cd_->LiveSpeed(), cd_->LivePitch()));
}

void Session::StepLive(int percent) { SetLive(cd_->LiveSpeed() + percent, cd_->LivePitch()); }

}  // namespace session
