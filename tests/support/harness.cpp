// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/harness.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cd/cd_player.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/shell_services.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/support/faults.h"
#include "tests/support/notice_hook.h"
#include "wave/wave_player.h"

namespace fs = std::filesystem;
using platform::headless::HeadlessWindowSystem;

namespace {
// Stands for a variable that was absent, so that one which was set but empty is restored as empty
// and not removed.
constexpr const char* kUnset = "\x01";
}

Harness::Options Harness::Deferred() {
    Options options;
    options.start = false;
    return options;
}

Harness::Options Harness::WithSettings(std::string settingsFile) {
    Options options;
    options.settingsFile = std::move(settingsFile);
    return options;
}

Harness::Harness() : Harness(Options{}) {}

Harness::Harness(Options options) : options_(std::move(options)) {
    // A writable array, because mkdtemp puts the unique name in place of the X's. If it fails, the
    // fixed name is used and the loop below creates it.
    char pattern[] = "/tmp/lentaro-harness-XXXXXX";
    rootDir_ = mkdtemp(pattern) ? pattern : "/tmp/lentaro-harness";
    configDir_ = rootDir_ + "/config";
    tempDir_ = rootDir_ + "/tmp";
    runtimeDir_ = rootDir_ + "/run";
    cacheDir_ = rootDir_ + "/cache";
    for (const std::string& dir : {configDir_, tempDir_, runtimeDir_, cacheDir_}) fs::create_directories(dir);
    // The environment is pointed at the run's folders before Start(), so that start-up already
    // finds them.
    SetEnv("XDG_CACHE_HOME", cacheDir_);
    SetEnv("XDG_CONFIG_HOME", configDir_);
    SetEnv("TMPDIR", tempDir_);
    SetEnv("XDG_RUNTIME_DIR", runtimeDir_);

    if (!options_.settingsFile.empty()) std::ofstream(SettingsPath()) << options_.settingsFile;

    ui_ = &platform::headless::InstallHeadless();
    // The program runs on this wrapper, while the test drives ui_ directly. The wrapper is what
    // lets DuringConversion act as a notice arrives.
    hooked_ = std::make_unique<NoticeHookedWindowSystem>(*ui_);
    platform::InstallWindowSystem(hooked_.get());
    devices_ = &platform::sim::SimWaveBackend::Install();
    disc_ = options_.disc ? std::make_unique<platform::disc::DiscPlayer>(options_.disc(),
                                                                        platform::VirtualTime::Instance())
                          : platform::disc::CreateDemoDiscPlayer(platform::VirtualTime::Instance());
    disc_->RefuseDirectReads(!options_.recAtReadSpeed);
    platform::InstallCdAudioBackend(disc_.get());
    // Both functions read options_.drive when they are called, through this; the harness cannot be
    // copied or moved, so the pointer holds as long as the harness does.
    platform::disc::SourceSwitch::Drives drives{
        [this] { return options_.drive != nullptr; },
        [this](std::string* devicePath) -> std::unique_ptr<platform::disc::DiscSource> {
            if (!options_.drive) return nullptr;
            *devicePath = "/dev/sr0";
            return options_.drive();
        }};
    sources_ = std::make_unique<platform::disc::SourceSwitch>(*disc_, options_.sourceFromEnvironment, drives);
    platform::InstallCdSourceBackend(sources_.get());
    if (options_.start) Start();
}

Harness::~Harness() {
    // The shutdown comes first, while the backends, folders and environment it runs on are still
    // in place, and any injected faults still apply to it.
    if (started_) Close();
    ClearInjectedFaults();
    devices_->Reset();
    ui_->Reset();
    // Puts the plain window system back before hooked_ is destroyed with the members, or the
    // platform would keep a pointer to a dead wrapper.
    platform::InstallWindowSystem(ui_);
    platform::InstallCdSourceBackend(nullptr);
    // The switch was built on a reference to the disc player, so it goes before the player.
    sources_.reset();
    disc_.reset();
    platform::InstallCdAudioBackend(nullptr);
    std::error_code ignored;
    // A folder that cannot be removed is passed over, since an exception leaving a destructor
    // would end the whole test run.
    fs::remove_all(rootDir_, ignored);
    // Newest first: if a name was set twice, its oldest value is written last and stays.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second == kUnset)
            unsetenv(it->first.c_str());
        else
            setenv(it->first.c_str(), it->second.c_str(), 1);
    }
}

void Harness::SetEnv(const char* name, const std::string& value) {
    const char* old = getenv(name);
    // The old value is copied into a string before setenv, which may invalidate the pointer from
    // getenv.
    savedEnv_.emplace_back(name, old ? old : kUnset);
    setenv(name, value.c_str(), 1);
}

bool Harness::Start() {
    // Set before start-up, so that a conversion begun there is settled too.
    ui_->SetSettle([this] { Settle(); });
    started_ = shell::StartLentaro(startExitCode_, options_.argument);
    main_ = started_ ? platform::MainWindow() : nullptr;
    if (session::Session* s = shell::TheMainWindow().Session()) s->Conversions().SetLockstep(true);
    return started_;
}

// Valid only while the program has a session: the pointer is not checked here, as it is in Start()
// and Settle(). Wave() and Cd() depend on this too.
session::Session& Harness::Session() { return *shell::TheMainWindow().Session(); }
const wave::WavePlayer& Harness::Wave() { return Session().Wave(); }
const cd::CDPlayer& Harness::Cd() { return *Session().Cd(); }

// A conversion runs on its own thread: its notices are taken one by one, so
// that on virtual time it ends before the clock moves on, as it always did.
// The window system runs this after every dispatch and before every step of
// the clock, so each of the user's actions above ends settled.
void Harness::Settle() {
    // Not again from inside its own pumps (a test acting during a conversion).
    if (settling_) return;
    settling_ = true;
    for (;;) {
        // Fetched anew each turn, because the events pumped in the last one may have ended the
        // session or its conversion.
        session::Session* s = shell::TheMainWindow().Session();
        if (!s || !s->Converting()) break;
        s->Conversions().WaitForNotice();
        ui_->PumpEvents();
    }
    settling_ = false;
}

void Harness::Click(int id) { ui_->Click(main_, id); }
void Harness::Hold(int id, uint32_t ms) { ui_->Hold(main_, id, ms); }
void Harness::HoldSpace(int id, uint32_t ms) { ui_->HoldSpace(main_, id, ms); }
void Harness::Type(int id, std::string_view text) { ui_->Type(main_, id, text); }
void Harness::Key(int id, int key, bool shift) { ui_->Key(main_, id, key, shift); }
void Harness::Select(int id, int index) { ui_->Select(main_, id, index); }
bool Harness::ChooseMenu(int id) { return ui_->ChooseMenu(main_, id); }
void Harness::Command(int id, int code) {
    // Posted straight to the window and then pumped, so the command has been dispatched by the
    // time this returns.
    ui_->PostEvent(main_, platform::Event{platform::EventType::Command, id, code});
    ui_->PumpEvents();
}
void Harness::Advance(uint64_t ms) { ui_->Advance(ms); }

std::string Harness::Text(int id) { return ui_->Text(main_, id); }
bool Harness::IsEnabled(int id) { return ui_->IsEnabled(main_, id); }
bool Harness::Checked(int id) { return ui_->Checked(main_, id); }
int Harness::Focused() { return ui_->Focused(main_); }
bool Harness::MenuChecked(int id) { return ui_->IsMenuItemChecked(main_, id); }
bool Harness::MenuEnabled(int id) { return ui_->IsMenuItemEnabled(main_, id); }
std::vector<std::string> Harness::ListItems(int id) { return ui_->ListItems(main_, id); }
int Harness::ListSelection(int id) { return ui_->ListSelectedIndex(main_, id); }

std::vector<std::string> Harness::Messages() const { return ui_->MessageTexts(); }
void Harness::ClearMessages() { ui_->ClearMessages(); }
void Harness::AnswerNextBox(platform::MessageAnswer answer) { ui_->QueueMessageAnswer(answer); }
void Harness::OnDialog(std::string_view templateName, HeadlessWindowSystem::DialogScript script) {
    ui_->SetDialogScript(templateName, std::move(script));
}
void Harness::AcceptNextSave(std::string fileName) { ui_->QueueSaveAccept(std::move(fileName)); }
void Harness::AcceptNextOpen(std::string path) { ui_->QueueOpenAccept(std::move(path)); }
void Harness::Drop(std::string path) { ui_->Drop(main_, std::move(path)); }
std::string Harness::MenuText(int id) { return ui_->MenuItemText(main_, id); }
std::string Harness::Title() { return ui_->Text(main_, 0); }

void Harness::DuringConversion(std::function<void()> action) {
    // The action acts while the conversion still runs: nothing it does may
    // let the conversion run on to its end first.
    hooked_->SetOnNotice([this, action = std::move(action)] {
        // The old value is put back, not false: a notice pumped by Settle() arrives with the flag
        // already set, and clearing it would let Settle() be entered again inside its own loop.
        const bool was = settling_;
        settling_ = true;
        action();
        settling_ = was;
    });
}

int Harness::Close() {
    if (!started_ || closed_) return exitCode_;
    // Set before the loop runs, so that a second Close() from within it returns at once and starts
    // no nested loop.
    closed_ = true;
    ui_->Close(main_);
    exitCode_ = shell::RunLentaroLoop();
    return exitCode_;
}

bool Harness::WindowAlive() const { return main_ && ui_->IsAlive(main_); }

std::string Harness::SettingsPath() const { return configDir_ + "/LENTARO.INI"; }

std::string Harness::ReadSettingsFile() const {
    std::ifstream in(SettingsPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Harness::TempFiles() const {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception.
    std::error_code ignored;
    // They live in the run's private folder below the temporary directory.
    for (const auto& entry : fs::recursive_directory_iterator(tempDir_, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lnt", 0) == 0 || name.rfind("fft", 0) == 0) names.push_back(name);
    }
    return names;
}

std::vector<double> PcmSamples(const std::vector<uint8_t>& bytes, int bitsPerSample) {
    std::vector<double> samples;
    if (bitsPerSample == 8) {
        // Unsigned 8-bit silence is 128, so 0 becomes -128 and 255 becomes 127.
        for (uint8_t b : bytes) samples.push_back(static_cast<double>(b) - 128.0);
    } else {
        // Low byte first: FF FF is 65535, which the cast turns into -1. An odd last byte is left
        // out, and an empty input gives no samples.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return samples;
}

double ToneFrequency(const std::vector<double>& samples, double sampleRate) {
    // Rising crossings, placed between samples by linear interpolation.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        // A sample of exactly 0 ends a rise but cannot begin one, so -1, 0, 1 counts once.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // With -1 at index 4 and 3 at index 5 the crossing is at 4 + 1/4 = 4.25. The divisor
            // is above zero, as the samples differ in sign or the second is 0.
            const double at = static_cast<double>(i - 1) + -samples[i - 1] / (samples[i] - samples[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    // A single crossing spans no full period, so there is no frequency to give.
    if (crossings < 2) return 0;
    // Crossings bound one cycle fewer than their number: 6 of them from 10 to 110 at 22050 Hz give
    // 5 * 22050 / 100 = 1102.5 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}
