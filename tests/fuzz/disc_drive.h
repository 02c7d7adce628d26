// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the CD transport does with a disc source, on virtual time: open the
// device, read the table of contents, play from a few places and let the
// frames be read, seek, stop, open and close the door.
#include <cstdint>
#include <memory>
#include <string>

#include "disc/disc_player.h"
#include "testing/virtual_time.h"
#include "tests/fuzz/check.h"

inline void DriveDisc(const std::string& path) {
    using namespace platform;
    std::unique_ptr<disc::DiscPlayer> player = disc::CreateDiscPlayer(path.c_str(), platform::VirtualTime::Instance());
    CHECK(player != nullptr);
    uint32_t id = 0;
    const int opened = player->Open(&id);
    if (opened != kCdOk) {
        CHECK(opened == disc::kCdErrorBadSource);
        return;
    }
    uint32_t tracks = 0, present = 0;
    CHECK(player->Status(id, CdStatusItem::MediaPresent, &present) == kCdOk);
    CHECK(present == 1);
    CHECK(player->Status(id, CdStatusItem::NumberOfTracks, &tracks) == kCdOk);
    CHECK(tracks >= 1);
    for (uint32_t t = 1; t <= tracks && t <= 100; ++t) {
        uint32_t msf = 0;
        CHECK(player->TrackLength(id, t, &msf) == kCdOk);
    }
    uint32_t msf = 0;
    CHECK(player->TrackLength(id, tracks + 1, &msf) == kCdErrorOutOfRange);

    CHECK(player->SetTimeFormat(id, kTimeFormatTmsf) == kCdOk);
    auto& time = VirtualTime::Instance();
    for (uint32_t t : {1u, tracks, tracks / 2 + 1}) {
        CHECK(player->PlayFrom(id, PackTmsf(t, 0, 0, 0)) == kCdOk);
        time.Step(20);
        uint32_t position = 0, current = 0;
        CHECK(player->Status(id, CdStatusItem::Position, &position) == kCdOk);
        CHECK(player->Status(id, CdStatusItem::CurrentTrack, &current) == kCdOk);
        CHECK(current >= 1 && current <= tracks);
        CHECK(TmsfTrack(position) == (current & 0xFF));
    }
    // Past the end of the disc, and just before it.
    CHECK(player->PlayFrom(id, PackTmsf(tracks, 99, 59, 74)) == kCdOk);
    time.Step(5);
    CHECK(player->SetTimeFormat(id, kTimeFormatMsf) == kCdOk);
    CHECK(player->Seek(id, PackMsf(0, 2, 1)) == kCdOk);
    CHECK(player->Play(id) == kCdOk);
    time.Step(5);
    CHECK(player->Pause(id) == kCdOk);
    CHECK(player->Stop(id) == kCdOk);
    CHECK(player->DoorOpen(id) == kCdOk);
    CHECK(player->DoorClosed(id) == kCdOk);
    CHECK(player->Close(id) == kCdOk);
}
