// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole program on the headless backend: the real start-up sequence with the
// in-memory window system, the simulated waveform devices and the disc player
// on virtual time with the demo disc, in temporary config and temp folders of
// its own. A test then clicks, types, presses keys and advances time:
//
//     Harness h;                      // started, window shown
//     h.Select(ids::kTrackList, 1);               // track 2
//     h.Type(ids::kCycleStartField, "0:02"); h.Enter(ids::kCycleStartField);
//     h.Click(ids::kCdCycleBox); h.Click(ids::kWaveRec);     // Cycle, Rec
//     h.Advance(8000);                // the cycle end stops the recording
//     EXPECT_EQ(h.Text(ids::kSectionEndField), "00:..");
//
// The destructor closes the window through a close request (unless the test
// did), so every test ends with the normal shutdown, and then removes its
// folders and every fault it injected.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disc/disc_player.h"
#include "disc/source_switch.h"
#include "resources/control_ids.h"
#include "testing/headless/headless_window_system.h"
#include "testing/sim/sim_wave_backend.h"
#include "testing/virtual_time.h"

namespace wave { class WavePlayer; }
namespace cd { class CDPlayer; }
namespace session { class Session; }
class NoticeHookedWindowSystem;

class Harness {
public:
    struct Options {
        bool start = true;          // false: call Start() after setting things up
        std::string settingsFile;   // LENTARO.INI as it is before the run; empty: none
        // The disc in the drive; nullptr: the demo disc.
        std::function<std::unique_ptr<platform::disc::DiscSource>()> disc;
        // `lentaro PATH`: the argument the program starts with.
        std::string argument;
        // The disc above came from LENTARO_CD, so the program chooses none.
        bool sourceFromEnvironment = false;
        // A CD drive on the machine, for Open CD Drive; nullptr: none.
        std::function<std::unique_ptr<platform::disc::DiscSource>()> drive;
        // Rec of a cycle reads the passage from the source at read speed, as
        // the program does; off, it records the CD line as the disc plays.
        bool recAtReadSpeed = false;
    };
    // Not started yet: inject faults, then Start().
    static Options Deferred();
    static Options WithSettings(std::string settingsFile);

    Harness();
    explicit Harness(Options options);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Start-up steps 1 to 15. False when the program ended before showing its
    // window; StartExitCode() then holds its exit code.
    bool Start();
    bool Started() const { return started_; }
    int StartExitCode() const { return startExitCode_; }

    // What the program runs on.
    platform::headless::HeadlessWindowSystem& Ui() { return *ui_; }
    platform::sim::SimWaveBackend& Devices() { return *devices_; }
    platform::disc::DiscPlayer& Disc() { return *disc_; }
    platform::WindowHandle Main() const { return main_; }
    // The practice session and the engines' read-only views.
    session::Session& Session();
    const wave::WavePlayer& Wave();
    const cd::CDPlayer& Cd();

    // The user, on the main window. Each dispatches what is pending afterwards.
    void Click(int id);
    void Hold(int id, uint32_t ms);
    void HoldSpace(int id, uint32_t ms);
    void Type(int id, std::string_view text);
    void Key(int id, int key, bool shift = false);
    void Enter(int id) { Key(id, platform::kKeyEnter); }
    void Tab(int id) { Key(id, platform::kKeyTab); }
    void Select(int id, int index);
    bool ChooseMenu(int id);
    // A command as the window would send it, with any notification code; it
    // reaches the program even for a disabled control.
    void Command(int id, int code = 0);
    void Advance(uint64_t ms);

    // Reading the main window.
    std::string Text(int id);
    bool IsEnabled(int id);
    bool Checked(int id);
    int Focused();
    bool MenuChecked(int id);
    bool MenuEnabled(int id);
    std::vector<std::string> ListItems(int id);
    int ListSelection(int id);

    // Message boxes (the trail of every box shown) and dialog scripts.
    std::vector<std::string> Messages() const;
    void ClearMessages();
    void AnswerNextBox(platform::MessageAnswer answer);
    void OnDialog(std::string_view templateName, platform::headless::HeadlessWindowSystem::DialogScript script);
    void AcceptNextSave(std::string fileName);
    void AcceptNextOpen(std::string path);  // the Open dialog's answer
    // A file or folder from a file manager, dropped on the main window.
    void Drop(std::string path);
    std::string MenuText(int id);
    std::string Title();  // the main window's

    // Runs `action` once, when the next notice of a running conversion (its
    // start) reaches the main window and before the window reads it, so a
    // test can click or close "during" it.
    void DuringConversion(std::function<void()> action);

    // Shutdown through the close box, then the event loop until its quit
    // event; returns the exit code. Later calls return the same code.
    int Close();
    bool WindowAlive() const;

    // The run's own folders and what is in them.
    const std::string& ConfigDir() const { return configDir_; }
    const std::string& CacheDir() const { return cacheDir_; }
    const std::string& TempDir() const { return tempDir_; }
    std::string SettingsPath() const;
    std::string ReadSettingsFile() const;        // empty when there is none
    std::vector<std::string> TempFiles() const;  // names beginning "lnt" or "fft"

private:
    Options options_;
    platform::headless::HeadlessWindowSystem* ui_ = nullptr;
    std::unique_ptr<NoticeHookedWindowSystem> hooked_;
    platform::sim::SimWaveBackend* devices_ = nullptr;
    std::unique_ptr<platform::disc::DiscPlayer> disc_;
    std::unique_ptr<platform::disc::SourceSwitch> sources_;
    platform::WindowHandle main_ = nullptr;
    std::string rootDir_, configDir_, tempDir_, runtimeDir_, cacheDir_;
    std::vector<std::pair<std::string, std::string>> savedEnv_;  // name, value ("\x01": unset)
    bool started_ = false;
    bool closed_ = false;
    bool settling_ = false;
    int startExitCode_ = 0;
    int exitCode_ = 0;

    void SetEnv(const char* name, const std::string& value);
    void Settle();
};

// Samples of 8-bit unsigned or 16-bit signed mono PCM as numbers around 0.
std::vector<double> PcmSamples(const std::vector<uint8_t>& bytes, int bitsPerSample);
// The frequency of a steady tone from its rising zero crossings.
double ToneFrequency(const std::vector<double>& samples, double sampleRate);
