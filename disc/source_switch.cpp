// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/source_switch.h"

#include "disc/disc_player.h"
#include "disc/generated_disc.h"
#include "disc/path_source.h"

namespace platform::disc {

// The opener is named with disc:: because inside the class the plain name means the member
// function, which takes other arguments.
SourceSwitch::SourceSwitch(DiscPlayer& player, bool chosenByEnvironment)
    : SourceSwitch(player, chosenByEnvironment,
                   Drives{AnyCdDrive, [](std::string* devicePath) { return disc::OpenFirstDrive(devicePath); }}) {}

SourceSwitch::SourceSwitch(DiscPlayer& player, bool chosenByEnvironment, Drives drives)
    : player_(player), chosenByEnvironment_(chosenByEnvironment), drives_(std::move(drives)) {}

// The new source is fully open before the player hears of it, so a path that cannot be read leaves
// the present disc in place.
bool SourceSwitch::OpenPath(const std::string& path, std::string* reason) {
    auto source = OpenPathSource(path, reason);
    if (!source) return false;
    player_.ChangeSource(std::move(source));
    return true;
}

bool SourceSwitch::OpenFirstDrive(std::string* devicePath, std::string* reason) {
    // An empty opener counts as having no drive, and devicePath may be null when the default
    // opener is used.
    auto drive = drives_.openFirst ? drives_.openFirst(devicePath) : nullptr;
    if (!drive) {
        *reason = "there is no CD drive";
        return false;
    }
    player_.ChangeSource(std::move(drive));
    return true;
}

void SourceSwitch::OpenDemoDisc() { player_.ChangeSource(MakeDemoDisc()); }

// An empty probe means no drive; calling it would throw.
bool SourceSwitch::HasDrive() { return drives_.any && drives_.any(); }

std::string SourceSwitch::DiscTitle() { return player_.DiscTitle(); }
std::string SourceSwitch::TrackTitle(int track) { return player_.TrackTitle(track); }

}  // namespace platform::disc
