// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/settings_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cd_audio.h"
#include "platform/profile.h"
#include "platform/shell_services.h"
#include "resources/control_ids.h"

namespace shell {

namespace {

constexpr const char* kCdSection = "CD Settings";
constexpr const char* kWaveSection = "Wave Settings";

// One key: where it lives, its default text and how many list entries it indexes
// (0: any value is meaningful, as for Focus On Stop).
struct Key {
    const char* section;
    const char* name;
    const char* fallback;
    int listSize;
};

constexpr Key kFocusOnStop{kCdSection, "Focus On Stop", "0", 0};
constexpr Key kFftSize{kWaveSection, "FFT Size", "1", 4};
constexpr Key kSampleFrequency{kWaveSection, "Sample Frequency", "2", 4};
constexpr Key kSlowDownFactor{kWaveSection, "Slow Down Factor", "3", 7};
constexpr Key kBitsPerSample{kWaveSection, "Bits Per Sample", "0", 2};
constexpr Key kPlayFile{kWaveSection, "Play File", "1", 2};
constexpr Key kEngine{kWaveSection, "Engine", "1", 2};
constexpr Key kClimb{kWaveSection, "Climb To Full Speed", "0", 2};
constexpr Key kPassesPerStep{kWaveSection, "Passes Per Step", "3", 0};
constexpr Key kLiveSpeed{kCdSection, "Live Speed", "100", 0};
constexpr Key kLivePitch{kCdSection, "Live Pitch", "0", 0};
constexpr Key kLiveClimbStep{kCdSection, "Live Climb Step", "5", 0};

// Set when the file was there but could not be used at start-up: the run
// goes on with the defaults and leaves the file as it is.
bool settingsRefused = false;
std::string refusedText;

// The stored value's first character only, as a decimal number. A value that
// would index past the end of its list falls back to the key's default, so a
// hand-edited file can never make the engines read outside their tables.
int Read(const Key& key) {
    char text[2];
    platform::profile::GetString(key.section, key.name, key.fallback, text, sizeof text);
    const int value = std::atoi(text);
    if (key.listSize > 0 && (value < 0 || value >= key.listSize)) return std::atoi(key.fallback);
    return value;
}

// "0" is the Classic engine; "1", a missing key and anything else, Studio.
conversion::ConversionEngine ReadEngine() {
    char text[2];
    platform::profile::GetString(kEngine.section, kEngine.name, kEngine.fallback, text, sizeof text);
    return text[0] == '0' ? conversion::ConversionEngine::Classic : conversion::ConversionEngine::Studio;
}

// A count of passes: a number is clamped to 1..20, anything else is the default.
int16_t ReadPasses() {
    char text[8];
    platform::profile::GetString(kPassesPerStep.section, kPassesPerStep.name, kPassesPerStep.fallback, text,
                                 sizeof text);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return wave::kDefaultPasses;
    return wave::ClampPasses(value);
}

// A whole number within [low, high]; anything else (no number, trailing
// text, out of range) is the key's default.
int ReadWithin(const Key& key, int low, int high) {
    char text[16];
    platform::profile::GetString(key.section, key.name, key.fallback, text, sizeof text);
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return std::atoi(key.fallback);
    return static_cast<int>(value);
}

platform::profile::Entry Entry(const Key& key, int value) {
    char text[12];
    std::snprintf(text, sizeof text, "%i", value);
    return {key.name, std::string(text)};
}


}  // namespace

wave::WaveSettings ReadWaveSettings() {
    wave::WaveSettings settings;
    settings.fftSizeIndex = static_cast<int16_t>(Read(kFftSize));
    settings.rateIndex = static_cast<int16_t>(Read(kSampleFrequency));
    settings.step = conversion::StepFromIndex(Read(kSlowDownFactor)).value_or(conversion::kFirstRunStep);
    settings.bitsIndex = static_cast<int16_t>(Read(kBitsPerSample));
    settings.playback = Read(kPlayFile) == 0 ? wave::PlaybackMode::OctaveDown : wave::PlaybackMode::RealPitch;
    settings.engine = ReadEngine();
    settings.climb = Read(kClimb) != 0;
    settings.passesPerStep = ReadPasses();
    return settings;
}

bool WriteWaveSettings(const wave::WaveSettings& settings) {
    return platform::profile::WriteStrings(
        kWaveSection, {Entry(kFftSize, settings.fftSizeIndex), Entry(kSampleFrequency, settings.rateIndex),
                       Entry(kSlowDownFactor, conversion::StepIndex(settings.step)),
                       Entry(kBitsPerSample, settings.bitsIndex),
                       Entry(kPlayFile, settings.playback == wave::PlaybackMode::OctaveDown ? 0 : 1),
                       Entry(kEngine, static_cast<int>(settings.engine)), Entry(kClimb, settings.climb ? 1 : 0),
                       Entry(kPassesPerStep, settings.passesPerStep)});
}

void LoadSettings(session::Session& session, platform::WindowHandle mainWindow) {
    const std::string problem = platform::profile::Problem();
    settingsRefused = !problem.empty();
    refusedText.clear();
    if (settingsRefused) {
        std::fprintf(stderr, "lentaro: settings are not kept: %s\n", problem.c_str());
        refusedText = "Settings cannot be kept: " + problem +
                      ". This run uses the defaults and leaves the file as it is.";
    }
    session.Cd()->SetFocusOnStop(Read(kFocusOnStop));
    session.Cd()->SetLive(ReadWithin(kLiveSpeed, platform::kLiveSpeedMin, platform::kLiveSpeedMax),
                          ReadWithin(kLivePitch, -platform::kLivePitchLimit, platform::kLivePitchLimit));
    const wave::WaveSettings wave = ReadWaveSettings();
    session.Cd()->SetLiveClimb(wave.climb, ReadWithin(kLiveClimbStep, 1, 20), wave.passesPerStep);
    session.ApplyWaveSettings(wave);
    const bool realPitch = session.WaveSettings().playback == wave::PlaybackMode::RealPitch;
    platform::Ui().CheckMenuItem(mainWindow, ids::kMenuRealPitch, realPitch);
    platform::Ui().CheckMenuItem(mainWindow, ids::kMenuOctaveDown, !realPitch);
}

bool SettingsRefused() { return settingsRefused; }

void ReportRefusedSettings(platform::WindowHandle mainWindow) {
    if (!refusedText.empty()) platform::ShowMessageBox(mainWindow, refusedText.c_str());
    refusedText.clear();
}

void ReportUnsavedSettings() {
    const std::string text = "The settings could not be saved in '" + platform::profile::FilePath() +
                             "': " + platform::profile::WriteProblem() + ".";
    platform::ShowMessageBox(nullptr, text.c_str());
}

bool SaveSettings(const session::Session& session) {
    if (settingsRefused) return true;
    const cd::CDPlayer& transport = *session.Cd();
    const bool cd = platform::profile::WriteStrings(
        kCdSection, {Entry(kFocusOnStop, transport.FocusOnStop()), Entry(kLiveSpeed, transport.LiveSpeed()),
                     Entry(kLivePitch, transport.LivePitch()), Entry(kLiveClimbStep, transport.LiveClimbStep())});
    return WriteWaveSettings(session.WaveSettings()) && cd;
}

}  // namespace shell
