// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD transport on the headless window system, with the disc player on
// virtual time as its "cdaudio" device. The main window is made from the real
// template with a small window procedure: the CD timer runs Tick, the scan timer the scans.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cd/cd_player.h"
#include "disc/disc_player.h"
#include "tests/support/cd_access.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"
#include "testing/headless/headless_window_system.h"
#include "testing/virtual_time.h"

class CdFixture : public ::testing::Test {
protected:
    using Disc = std::unique_ptr<platform::disc::DiscSource>;

    static Disc Synthetic(const std::vector<uint32_t>& seconds) {
        return platform::disc::DiscPlayer::MakeSyntheticDisc(seconds);
    }

    // Builds the drive (with `disc`, the demo disc when null unless `empty`),
    // lets `beforeOpen` set its test controls, then the window and the CDPlayer.
    void Start(Disc disc = nullptr, bool empty = false,
               const std::function<void(platform::disc::DiscPlayer&)>& beforeOpen = {}) {
        ui = &platform::headless::InstallHeadless();
        if (disc || empty)
            drive = std::make_unique<platform::disc::DiscPlayer>(std::move(disc),
                                                                 platform::VirtualTime::Instance());
        else
            drive = platform::disc::CreateDemoDiscPlayer(platform::VirtualTime::Instance());
        platform::InstallCdAudioBackend(drive.get());
        if (beforeOpen) beforeOpen(*drive);

        window = ui->CreateFromTemplate("Lentaro", nullptr, [this](platform::WindowHandle w,
                                                                   const platform::Event& e) {
            if (e.type != platform::EventType::Timer || !cd) return false;
            if (e.id == ids::kCdTimer) cd->Tick();
            if (e.id == ids::kScanTimer) {
                if (ui->IsPushed(w, ids::kCdForw)) cd->ScanForward();
                if (ui->IsPushed(w, ids::kCdRew)) cd->ScanBackward();
            }
            return true;
        });
        ui->ShowWindow(window);
        platform::RememberMainWindow(window);
        cd::CdListener listener;
        listener.status = [](const char* text) { platform::SetStatusText(text); };
        listener.cycleEnd = [this] { return onCycleEnd && onCycleEnd(); };
        cd = std::make_unique<cd::CDPlayer>(window, std::move(listener));
        // Enter commits a CD time field, as the main window's keyboard hook does.
        for (int id : {ids::kCycleStartField, ids::kCycleEndField}) {
            ui->SetKeyFilter(window, id, [this](platform::WindowHandle, int field, const platform::KeyEvent& key) {
                if (key.key == platform::kKeyEnter && cd)
                    field == ids::kCycleStartField ? cd->CommitCycleStart() : cd->CommitCycleEnd();
                return true;
            });
        }
        ui->SetTimer(window, ids::kCdTimer, 1000);
        ui->SetTimer(window, ids::kScanTimer, 1000);
    }

    void TearDown() override {
        cd.reset();
        if (ui) ui->Reset();
        platform::RememberMainWindow(nullptr);
        platform::InstallCdAudioBackend(nullptr);
        drive.reset();
    }

    std::string Status() { return ui->Text(window, ids::kStatusBar); }
    std::string Display() { return ui->Text(window, ids::kPositionDisplay); }
    bool Enabled(int id) { return ui->IsEnabled(window, id); }
    // Whole seconds heard from the start of the disc.
    uint64_t DriveSecond() { return drive->PositionFrame() / 44100; }
    // Runs up to the next tick of timer 3 and returns the position display.
    std::string NextTick() {
        ui->Advance(1000 - ui->Now() % 1000);
        return Display();
    }
    void TypeAndEnter(int id, const char* text) {
        ui->Type(window, id, text);
        ui->Key(window, id, platform::kKeyEnter);
    }

    platform::headless::HeadlessWindowSystem* ui = nullptr;
    std::unique_ptr<platform::disc::DiscPlayer> drive;
    platform::WindowHandle window = nullptr;
    std::unique_ptr<cd::CDPlayer> cd;
    // What the CD asks at its cycle end, as the session answers it; unset: it loops.
    std::function<bool()> onCycleEnd;
};
