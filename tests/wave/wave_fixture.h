// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window on the headless window system with simulated waveform devices
// and one initialised WavePlayer, routed the way the shell routes the device
// notifications.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/shell_services.h"
#include "testing/faults.h"
#include "testing/headless/headless_window_system.h"
#include "testing/sim/sim_wave_backend.h"
#include "tests/support/faults.h"
#include "tests/support/wave_access.h"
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

// Shows nothing. `onUpdate` runs at each update (a test acting while a
// conversion runs); `cancelled` is what the job reads after it.
class QuietProgress final : public conversion::ProgressWindow {
public:
    void OpenProgressWindow(const char*) override {
        ++opened;
        cancelled = false;
    }
    void SetProgressText(const char*) override {
        if (onUpdate) onUpdate();
    }
    bool Cancelled() const override { return cancelled; }
    void CloseProgressWindow() override {}
    int opened = 0;
    bool cancelled = false;
    std::function<void()> onUpdate;
};

// A command id of the test window that makes the climb's next step, posted
// when the engine asks for one, as the session's conversion service would
// start it: after the event that asked.
constexpr int kMakeStepCommand = 9001;

class WaveEngineTest : public ::testing::Test {
protected:
    platform::headless::HeadlessWindowSystem& ui = platform::headless::InstallHeadless();
    platform::sim::SimWaveBackend& devices = platform::sim::SimWaveBackend::Install();
    platform::WindowHandle window = nullptr;
    wave::WavePlayer* player = nullptr;
    std::unique_ptr<wave::WavePlayerTestAccess> raw;
    std::function<void()> onCommand;
    std::function<void(const wave::LadderPosition&)> onPass;
    std::vector<std::string> passedBy;  // what each StepPassedBy said
    std::vector<uint32_t> seeksHeard;   // the byte each SeekHeard told
    std::vector<std::string> stepNews;  // what each StepNews said
    QuietProgress progress;
    // Each conversion of the recording the engine asked for, as it ended.
    std::vector<conversion::ConversionResult> conversions;
    bool makingStep = false;  // a climb step's conversion is running

    void SetUp() override {
        ClearInjectedFaults();
        window = ui.CreateFromTemplate("Lentaro", nullptr, [this](platform::WindowHandle w, const platform::Event& e) {
            return Route(w, e);
        });
        ASSERT_NE(window, nullptr);
        platform::RememberMainWindow(window);
        player = new wave::WavePlayer(window, [this](const wave::WaveEvent& e) { Heard(e); });
        raw = std::make_unique<wave::WavePlayerTestAccess>(*player);
        ASSERT_EQ(player->Initialize(), wave::kWaveDone);
        ASSERT_EQ(player->AllocExtraBuffer(), wave::kWaveDone);
        // What these tests were written against: 8000 Hz 8-bit, "20%", the
        // smallest FFT; a test chooses otherwise where it matters.
        Choose([](wave::WaveSettings& s) {
            s.rateIndex = 0;
            s.bitsIndex = 0;
            s.step = conversion::StretchStep::Longer20;
            s.fftSizeIndex = 0;
        });
    }

    void TearDown() override {
        if (player->State() == wave::WaveState::Recording) player->StopRecording();
        if (player->State() == wave::WaveState::Playing) player->StopPlaying();
        ui.Advance(10);
        player->ReleaseResources();
        player->FreeExtraBuffer();
        raw.reset();
        delete player;
        ClearInjectedFaults();
        ui.DestroyWindow(window);
        platform::RememberMainWindow(nullptr);
        devices.Reset();
    }

    // Converts the recording into the converted file at the chosen step, there
    // and then, as the session does once a recording has finished.
    void ConvertRecording() {
        const conversion::StretchStep step = player->Settings().step;
        const conversion::ConversionResult result =
            conversion::RunConversionJob(player->ConvertedFileRequest(step), progress);
        conversions.push_back(result);
        if (!player->TakeConvertedFile(step, result)) platform::ShowMessageBox(window, "Could not create fft file!");
    }

    // What the session does with what the engine tells.
    void Heard(const wave::WaveEvent& e) {
        switch (e.kind) {
            case wave::WaveEvent::Kind::RecordingFinished: ConvertRecording(); break;
            case wave::WaveEvent::Kind::PassHeard:
                if (onPass) onPass(e.heard);
                break;
            case wave::WaveEvent::Kind::StepWanted:
                ui.PostEvent(window, platform::Event{platform::EventType::Command, kMakeStepCommand});
                break;
            case wave::WaveEvent::Kind::Failed: ShowFailure(e); break;
            case wave::WaveEvent::Kind::StepPassedBy: passedBy.push_back(e.text); break;
            case wave::WaveEvent::Kind::SeekHeard: seeksHeard.push_back(e.byte); break;
            case wave::WaveEvent::Kind::StepNews:
            case wave::WaveEvent::Kind::StepTaken: stepNews.push_back(e.text); break;
            case wave::WaveEvent::Kind::StateChanged:
                // As the session does: a step for a playback that has ended is of no use.
                if (makingStep && !player->ClimbWanted()) progress.cancelled = true;
                break;
        }
    }

    void ShowFailure(const wave::WaveEvent& e) {
        if (e.kind == wave::WaveEvent::Kind::Failed)
            platform::ShowMessageBox(e.owned ? window : nullptr, e.text.c_str());
    }
    // For an engine of a test's own: its failures shown as boxes, nothing else done.
    wave::WaveListener BoxesOnly() {
        return [this](const wave::WaveEvent& e) { ShowFailure(e); };
    }

    void MakeNextStep() {
        while (const std::optional<wave::StepJob> job = player->NextStepJob()) {
            makingStep = true;
            const conversion::ConversionResult result =
                conversion::RunConversionJob(player->ConversionRequestFor(job->step, job->path), progress);
            makingStep = false;
            player->TakeStep(job->step, result);
        }
    }

    // What the main window does with the waveform notifications.
    bool Route(platform::WindowHandle, const platform::Event& e) {
        if (!player) return false;  // the window is being created
        switch (e.type) {
            case platform::EventType::WaveInData: player->OnInputData(e.header); return true;
            case platform::EventType::WaveOutDone: player->OnOutputDone(); return true;
            case platform::EventType::WaveOutClose: player->OnOutputClosed(); return true;
            case platform::EventType::Command:
                if (e.id == kMakeStepCommand) MakeNextStep();
                if (e.id == kTestCommand && onCommand) onCommand();
                return e.id == kTestCommand || e.id == kMakeStepCommand;
            default:
                return false;
        }
    }

    // Settings as the user would choose them.
    void Choose(const std::function<void(wave::WaveSettings&)>& change) {
        wave::WaveSettings settings = player->Settings();
        change(settings);
        player->ApplySettings(settings);
    }

    void ChoosePlayback(wave::PlaybackMode mode) {
        Choose([mode](wave::WaveSettings& s) { s.playback = mode; });
    }

    void SetFormat(int rateIndex, int bitsIndex) {
        raw->recordingAvailable = false;  // the format follows the settings
        Choose([&](wave::WaveSettings& s) {
            s.rateIndex = static_cast<int16_t>(rateIndex);
            s.bitsIndex = static_cast<int16_t>(bitsIndex);
        });
    }

    void FeedSignal() {
        devices.SetInputSignal([](uint64_t position, uint8_t* out, size_t bytes) {
            for (size_t i = 0; i < bytes; ++i) out[i] = SignalByte(position + i);
        });
    }

    // Records for `ms` of virtual time, stops, and lets the returned buffers finish it.
    void Record(uint64_t ms) {
        ASSERT_EQ(player->StartRecording(), wave::kWaveDone);
        ui.Advance(ms);
        player->StopRecording();
        ui.Advance(5);
    }

    // A played file made by hand, with the section over all of it.
    void PutPlayedFile(int index, const std::vector<uint8_t>& bytes) {
        WriteWhole(player->File(index).path, bytes);
        raw->files[index].length = static_cast<uint32_t>(bytes.size());
        raw->settings.playback = index == 0 ? wave::PlaybackMode::OctaveDown : wave::PlaybackMode::RealPitch;
        player->SetSection(0, static_cast<uint32_t>(bytes.size()));
    }

    void PlayToEnd(uint64_t limitMs) {
        for (uint64_t t = 0; t < limitMs && (player->State() != wave::WaveState::Idle || player->DeviceOpen()); t += 100)
            ui.Advance(100);
    }

    std::vector<std::string> Texts() const { return ui.MessageTexts(); }
};

}  // namespace wavetest
