// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sources of the disc player, changed while it runs (the File menu, a drop,
// the program's argument): opens a path, the first drive or the demo disc and
// puts it in the player's drive, and passes the player's titles on.
#include <functional>
#include <memory>
#include <string>

#include "disc/disc_source.h"
#include "platform/cd_sources.h"

namespace platform::disc {

class DiscPlayer;

class SourceSwitch : public CdSourceBackend {
public:
    // The drive probe and opener default to the machine's CD drives.
    struct Drives {
        std::function<bool()> any;
        std::function<std::unique_ptr<DiscSource>(std::string* devicePath)> openFirst;
    };
    SourceSwitch(DiscPlayer& player, bool chosenByEnvironment);
    SourceSwitch(DiscPlayer& player, bool chosenByEnvironment, Drives drives);

    bool OpenPath(const std::string& path, std::string* reason) override;
    bool OpenFirstDrive(std::string* devicePath, std::string* reason) override;
    void OpenDemoDisc() override;
    bool HasDrive() override;
    bool ChosenByEnvironment() override { return chosenByEnvironment_; }
    std::string DiscTitle() override;
    std::string TrackTitle(int track) override;

private:
    DiscPlayer& player_;
    bool chosenByEnvironment_;
    Drives drives_;
};

}  // namespace platform::disc
