// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>
#include <string>

#include "disc/disc_player.h"
#include "disc/generated_disc.h"
#include "disc/path_source.h"

namespace platform::disc {

// Picks what the player is given from one setting string. Null or empty takes a drive if
// OpenFirstDrive has one, else the demo disc; "demo" and "none" are matched exactly, and other
// text is a path. Every branch returns a player, so failure shows up as its open error code.
std::unique_ptr<DiscPlayer> CreateDemoDiscPlayer(Clock& clock) {
    return std::make_unique<DiscPlayer>(MakeDemoDisc(), clock);
}

std::unique_ptr<DiscPlayer> CreateDiscPlayer(const char* lentaroCd, Clock& clock) {
    if (lentaroCd == nullptr || *lentaroCd == '\0') {
        if (auto drive = OpenFirstDrive()) return std::make_unique<DiscPlayer>(std::move(drive), clock);
        return CreateDemoDiscPlayer(clock);
    }
    if (std::strcmp(lentaroCd, "demo") == 0) return CreateDemoDiscPlayer(clock);
    if (std::strcmp(lentaroCd, "none") == 0) {
        return std::make_unique<DiscPlayer>(nullptr, clock, kCdErrorCannotLoadDriver);
    }
    std::string reason;
    if (auto source = OpenPathSource(lentaroCd, &reason)) {
        return std::make_unique<DiscPlayer>(std::move(source), clock);
    }
    std::fprintf(stderr, "lentaro: LENTARO_CD=%s: %s\n", lentaroCd, reason.c_str());
    // The player still exists, without a disc, and its Open returns this code.
    return std::make_unique<DiscPlayer>(nullptr, clock, kCdErrorBadSource);
}

}  // namespace platform::disc
