// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window on the headless window system with simulated waveform devices
// and one initialised WavePlayer, routed the way the shell routes the device
// notifications.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/shell_services.h"
#include "testing/faults.h"
#include "testing/headless/headless_window_system.h"
#include "testing/sim/sim_wave_backend.h"
#include "tests/support/faults.h"
#include "tests/support/wave_block_faults.h"
#include "wave/wave_player.h"
#include "wave/wave_results.h"

namespace wavetest {

// A command id of the test window that runs `onCommand` (for things a user
// does while an event is being dispatched inside another).
constexpr int kTestCommand = 9000;

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::vector<uint8_t> bytes;
    const platform::files::FileHandle f = platform::files::OpenRead(path);
    if (f == platform::files::kInvalidFile) return bytes;
    uint8_t block[65536];
    for (int64_t got; (got = platform::files::Read(f, block, sizeof block)) > 0;)
        bytes.insert(bytes.end(), block, block + got);
    platform::files::Close(f);
    return bytes;
}

inline void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    const platform::files::FileHandle f = platform::files::Create(path);
    ASSERT_NE(f, platform::files::kInvalidFile) << path;
    ASSERT_EQ(platform::files::Write(f, bytes.data(), static_cast<uint32_t>(bytes.size())),
              static_cast<int64_t>(bytes.size()));
    platform::files::Close(f);
}

// The byte a test signal has at `position`: never periodic within a buffer, so a
// misplaced or repeated buffer shows.
inline uint8_t SignalByte(uint64_t position) { return static_cast<uint8_t>((position * 7 + position / 251) & 0xFF); }

// Shows nothing but lets pending events run at every update, as the program's
// progress window does.
class PumpingProgress final : public conversion::ProgressWindow {
public:
    void OpenProgressWindow(const char*) override { ++opened; }
    void SetProgressText(const char*) override { platform::Ui().PumpEvents(); }
    bool Cancelled() const override { return false; }
    void CloseProgressWindow() override {}
    int opened = 0;
};

class WaveEngineTest : public ::testing::Test {
protected:
    platform::headless::HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    platform::sim::SimWaveBackend& devices = platform::sim::SimWaveBackend::Install();
    platform::WindowHandle window = nullptr;
    wave::WavePlayer* player = nullptr;
    std::function<void()> onCommand;
    PumpingProgress progress;

    void SetUp() override {
        ClearInjectedFaults();
        window = ui.CreateFromTemplate("Lentaro", nullptr, [this](platform::WindowHandle w, const platform::Event& e) {
            return Route(w, e);
        });
        ASSERT_NE(window, nullptr);
        platform::RememberMainWindow(window);
        player = new wave::WavePlayer(window);
        player->progressWindow = &progress;
        ASSERT_EQ(player->Initialize(window), wave::kWaveDone);
        ASSERT_EQ(player->AllocExtraBuffer(window), wave::kWaveDone);
    }

    void TearDown() override {
        if (player->state == wave::WaveState::Recording) player->StopRecording(window);
        if (player->state == wave::WaveState::Playing) player->StopPlaying(window);
        ui.Advance(10);
        player->ReleaseResources();
        player->FreeExtraBuffer();
        delete player;
        ClearInjectedFaults();
        ui.DestroyWindow(window);
        platform::RememberMainWindow(nullptr);
        devices.Reset();
    }

    // What the main window does with the waveform notifications.
    bool Route(platform::WindowHandle w, const platform::Event& e) {
        if (!player) return false;  // the window is being created
        wave::WavePlayer& wave = *player;
        switch (e.type) {
            case platform::EventType::WaveInData:
                if (wave.WriteRecordedData(e.header ? e.header->bytesRecorded : 0, e.header) != wave::kWaveDone)
                    wave.StopRecording(w);
                if (wave.state == wave::WaveState::Recording)
                    wave.QueueRecordBuffer(w);
                else
                    wave.FinishRecording(w);
                return true;
            case platform::EventType::WaveOutDone:
                if (wave.feedState != wave::WaveState::Idle)
                    wave.SendPlayBuffer(w);
                else
                    wave.StopPlaying(w);
                return true;
            case platform::EventType::WaveOutClose:
                wave.DeviceClosed();
                return true;
            case platform::EventType::Timer:
                if (e.id == ids::kLadderTimer) wave.PrepareNextStep(w);
                return e.id == ids::kLadderTimer;
            case platform::EventType::Command:
                if (e.id == kTestCommand && onCommand) onCommand();
                return e.id == kTestCommand;
            default:
                return false;
        }
    }

    void SetFormat(int rateIndex, int bitsIndex) {
        player->rateIndex = static_cast<int16_t>(rateIndex);
        player->bitsIndex = static_cast<int16_t>(bitsIndex);
        player->UpdateFormat();
    }

    void FeedSignal() {
        devices.SetInputSignal([](uint64_t position, uint8_t* out, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i) out[i] = SignalByte(position + i);
        });
    }

    // Records for `ms` of virtual time, stops, and lets the returned buffers finish it.
    void Record(uint64_t ms) {
        ASSERT_EQ(player->StartRecording(window), wave::kWaveDone);
        ui.Advance(ms);
        player->StopRecording(window);
        ui.Advance(5);
    }

    // A played file made by hand, with the section over all of it.
    void PutPlayedFile(int index, const std::vector<uint8_t>& bytes) {
        WriteWhole(player->files[index].path, bytes);
        player->files[index].length = static_cast<uint32_t>(bytes.size());
        player->playFile = static_cast<int16_t>(index);
        player->sectionStart = 0;
        player->sectionEnd = static_cast<uint32_t>(bytes.size());
    }

    void PlayToEnd(uint64_t limitMs) {
        for (uint64_t t = 0; t < limitMs && (player->state != wave::WaveState::Idle || player->deviceOpen); t += 100) ui.Advance(100);
    }

    std::vector<std::string> Texts() const { return ui.MessageTexts(); }
};

}  // namespace wavetest
