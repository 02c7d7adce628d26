// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/save_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/cd_audio.h"
#include "platform/plain_text.h"
#include "platform/profile.h"
#include "shell/kept_paths.h"
#include "platform/user_folders.h"
#include "shell/save_dialog.h"
#include "shell/open_source.h"
#include "wave/wave_player.h"

namespace shell {

namespace {

constexpr const char* kSection = "Recent Sources";
constexpr const char* kKey = "Save Folder";
constexpr size_t kLongestPath = 4096;
constexpr size_t kLongestName = 100;  // bytes of the title in a proposed name

// Title and start are taken when recording starts, because the current track may be another by the
// time the user saves.
std::string recordedTitle;
uint32_t recordedStart = 0;
bool recorded = false;
std::string savedFolder;  // from an earlier run

// stat follows links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries the folder of LastSavedPath, then the one kept from an earlier run, then the music folder.
// The first two are tested each time, as a folder can vanish between saves.
std::string Folder() {
    const std::string last = LastSavedPath();
    if (!last.empty()) {
        // A bare file name has an empty parent, which IsFolder refuses, so the search goes on.
        const std::string folder = std::filesystem::path(last).parent_path().string();
        if (IsFolder(folder)) return folder;
    }
    if (IsFolder(savedFolder)) return savedFolder;
    return platform::folders::Music();
}

std::string Time(uint32_t seconds) {
    char text[32];
    // Minutes are not carried into hours: 3700 seconds gives "61m40s".
    std::snprintf(text, sizeof text, "%um%02us", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

// "Solo/Live" from 72 to 80 without a stretch gives "Solo Live 1m12s-1m20s.wav". The title alone
// is cut to length, so the times always survive.
std::string SuggestedFileName(const std::string& title, uint32_t startSecond, uint32_t endSecond,
                              const std::string& stretch) {
    std::string name;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        // Through the unsigned value, bytes from 0x80 up are not mistaken for control characters,
        // and UTF-8 letters stay whole.
        name += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    // Cut between two characters, never inside one.
    name.resize(platform::Utf8Prefix(name, kLongestName));
    // No leading dot (a hidden file) and no blanks at the ends.
    const size_t first = name.find_first_not_of(" .");
    // Trimmed after the cut, which can itself leave a blank at the end. A title of only dots and
    // blanks becomes empty and ends as "Untitled".
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = "Untitled";
    return name + " " + Time(startSecond) + "-" + Time(endSecond) + (stretch.empty() ? "" : " " + stretch) + ".wav";
}

void NoteRecordingStart(const session::Session& session, uint32_t tmsf) {
    recordedTitle = CurrentTitle(session);
    // Frames are dropped, so a start at 1:12:60 counts as 72 seconds.
    recordedStart = platform::TmsfMinute(tmsf) * 60 + platform::TmsfSecond(tmsf);
    recorded = true;
}

std::string ProposedSavePath(const session::Session& session, wave::SavedFile which) {
    const wave::WavePlayer& wave = session.Wave();
    std::string name = "Untitled.wav";
    // The rate is tested because it divides the length below. If a test fails, the name stays
    // "Untitled.wav".
    if (recorded && wave.Format() && wave.Format()->avgBytesPerSec > 0) {
        // The converted file lasts longer, but the passage is the one recorded.
        const uint32_t seconds = wave.File(0).length / wave.Format()->avgBytesPerSec;
        // A converted save says how much longer it plays, so two of one passage differ.
        const auto step = wave.ConvertedStep();
        const std::string stretch =
            which == wave::SavedFile::Converted && step ? std::string(conversion::StepName(*step)) : std::string();
        // With 1411200 bytes at 176400 per second the passage lasts 8 seconds, so a start at 12
        // gives "0m12s-0m20s".
        name = SuggestedFileName(recordedTitle, recordedStart, recordedStart + seconds, stretch);
    }
    return Folder() + "/" + name;
}

void LoadSaveFolder() {
    // Four characters for each byte, two quotes and the terminating zero.
    std::vector<char> text(4 * kLongestPath + 3);  // room for every byte escaped
    platform::profile::GetString(kSection, kKey, "", text.data(), text.size());
    savedFolder = DecodePath(text.data());
    recorded = false;
}

bool StoreSaveFolder() {
    const std::string last = LastSavedPath();
    // Without a save in this run the folder kept from an earlier one stays in the file, and that
    // counts as success.
    if (last.empty()) return true;
    const std::string folder =
        std::string("\"").append(EncodePath(std::filesystem::path(last).parent_path().string())).append("\"");
    return platform::profile::WriteString(kSection, kKey, folder.c_str());
}

}  // namespace shell
