// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/open_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/cd_sources.h"
#include "platform/plain_text.h"
#include "platform/user_folders.h"
#include "resources/control_ids.h"
#include "shell/live_controls.h"
#include "shell/main_window.h"
#include "shell/recent_sources.h"
#include "platform/shell_services.h"

namespace shell {

namespace {

namespace fs = std::filesystem;
using platform::CdSources;
using platform::ShowMessageBox;
using platform::Ui;
using platform::WindowHandle;

// The source in the drive as the recent list names it; empty when the program
// did not open it (LENTARO_CD, or the first drive or demo disc by default).
std::string currentSource;
// LENTARO_CD's source as the recent list names it, until start-up knows it opened.
std::string environmentSource;
std::string startFailure;
std::string shownTitle = "Lentaro";
int openings = 0;

// True for folders as well as files. stat follows symbolic links, so a link whose target is gone
// counts as missing.
bool Exists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

// The recent list keeps a drive by its device node. A node that has gone (the
// drive unplugged) is still a drive; a file under /dev/ (/dev/shm) is a file.
bool IsDriveNode(const std::string& path) {
    if (path.rfind("/dev/", 0) != 0) return false;
    struct stat info{};
    return stat(path.c_str(), &info) != 0 || S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode);
}

bool MayOpen(const session::Session& s) { return s.MayOpenSource(); }

Passage CurrentPassage(const cd::CDPlayer& cd) {
    auto seconds = [](uint32_t tmsf) { return platform::TmsfMinute(tmsf) * 60 + platform::TmsfSecond(tmsf); };
    return {static_cast<int>(platform::TmsfTrack(cd.CycleStart())), seconds(cd.CycleStart()), seconds(cd.CycleEnd()),
            platform::TmsfFrame(cd.CycleStart()), platform::TmsfFrame(cd.CycleEnd())};
}

void RememberCurrentPassage(const session::Session& s) {
    if (currentSource.empty() || !s.Cd()) return;
    NoteLive(currentSource, {s.Cd()->LiveSpeed(), s.Cd()->LivePitch()});
    if (s.Cd()->DiscPresent()) NotePassage(currentSource, CurrentPassage(*s.Cd()));
}

// A source never heard at a speed of its own keeps the one in force.
void RestorePassageOf(session::Session& s, WindowHandle w, const std::string& source) {
    if (const Passage* p = PassageOf(source))
        s.Cd()->RestorePassage(p->track, p->startSecond, p->endSecond, p->startFrame, p->endFrame);
    if (const LiveSetting* live = LiveOf(source)) {
        s.SetLive(live->speedPercent, live->cents);
        ShowLive(s, w);
    }
}

// Puts a source in the drive; `open` does it and says why when it cannot.
bool OpenSource(session::Session& s, WindowHandle w, std::string name, const std::string& shown,
                const std::function<bool(std::string* reason)>& open) {
    if (!MayOpen(s)) return false;
    RememberCurrentPassage(s);
    std::string reason;
    if (!s.OpenSource(open, &reason)) {
        ShowMessageBox(w, ("Could not open " + shown + ": " + reason).c_str());
        return false;
    }
    currentSource = name;
    ++openings;
    NoteSourceOpened(name);
    RestorePassageOf(s, w, name);
    ShowSourceTitle(s, w);
    UpdateOpenItems(w, true);
    return true;
}

bool OpenPath(session::Session& s, WindowHandle w, const std::string& path) {
    if (path == kDemoSourceName) {
        return OpenSource(s, w, kDemoSourceName, "the demo disc", [](std::string*) {
            CdSources().OpenDemoDisc();
            return true;
        });
    }
    return OpenSource(s, w, path, path, [&](std::string* reason) { return CdSources().OpenPath(path, reason); });
}

// The recent list keeps the drive by its node, known once it has opened.
void OpenFirstDrive(session::Session& s, WindowHandle w) {
    if (!MayOpen(s)) return;
    RememberCurrentPassage(s);
    std::string device, reason;
    if (!CdSources().OpenFirstDrive(&device, &reason)) {
        ShowMessageBox(w, ("Could not open the CD drive: " + reason).c_str());
        return;
    }
    OpenSource(s, w, device, device, [](std::string*) { return true; });
}

// The folder the Open dialogs start in: where the last source came from, else
// the user's Music folder.
std::string StartFolder() {
    for (const RecentSource& r : RecentSourceList()) {
        if (r.path.empty() || r.path[0] != '/' || IsDriveNode(r.path)) continue;
        const std::string folder = fs::path(r.path).parent_path().string();
        if (Exists(folder)) return folder;
    }
    return platform::folders::Music();
}

// The dialog matches patterns whatever the case of a name.
std::string Patterns(std::initializer_list<const char*> extensions) {
    // {"wav", "flac"} becomes "*.wav;*.flac".
    std::string patterns;
    for (const char* e : extensions) patterns += std::string(patterns.empty() ? "" : ";") + "*." + e;
    return patterns;
}

void ChooseAndOpen(session::Session& s, WindowHandle w, bool folder) {
    if (!MayOpen(s)) return;
    platform::OpenDialogRequest request;
    request.folder = folder;
    request.initialFolder = StartFolder();
    if (!folder) {
        request.filters = {
            {"Music and disc images",
             Patterns({"wav", "flac", "mp3", "ogg", "oga", "opus", "aif", "aiff", "aifc", "au", "caf", "w64", "wv",
                       "m4a", "aac", "wma", "mka", "mp4", "m4v", "mkv", "webm", "mov", "cue", "toc", "nrg"})},
            {"All files", "*"},
        };
    }
    if (Ui().OpenFileDialog(w, request) && !request.path.empty()) OpenPath(s, w, request.path);
}

// "&&" shows one "&" in a menu.
std::string MenuText(const std::string& text) {
    // "Rock & Roll" becomes "Rock && Roll"; a single "&" would be taken as a shortcut mark.
    std::string out;
    for (char c : text) out += c == '&' ? std::string("&&") : std::string(1, c);
    return out;
}

// A file's name is shown as a title is: a name may hold control characters,
// escape sequences or bidi overrides too.
std::string RecentLabel(const std::string& path) {
    if (path == kDemoSourceName) return "Demo Disc";
    if (IsDriveNode(path)) return platform::PlainLine("CD drive " + path);
    const std::string name = fs::path(path).filename().string();
    return platform::PlainLine(name.empty() ? path : name);
}

}  // namespace

const std::string& CurrentSourceName() { return currentSource; }

std::string SourcePathOf(const std::string& typed) {
    std::error_code error;
    const fs::path absolute = fs::absolute(typed, error);
    std::string path = error ? typed : absolute.lexically_normal().string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool RunOpenCommand(session::Session& s, WindowHandle w, int id) {
    switch (id) {
        case ids::kMenuOpenFile: ChooseAndOpen(s, w, false); return true;
        case ids::kMenuOpenFolder: ChooseAndOpen(s, w, true); return true;
        case ids::kMenuOpenDrive: OpenFirstDrive(s, w); return true;
        case ids::kMenuOpenDemo: OpenPath(s, w, kDemoSourceName); return true;
        default: break;
    }
    if (id < ids::kMenuRecentFirst || id >= ids::kMenuRecentFirst + ids::kRecentItems) return false;
    const size_t slot = static_cast<size_t>(id - ids::kMenuRecentFirst);
    // A copy: opening reorders the list.
    if (slot < RecentSourceList().size()) OpenPath(s, w, std::string(RecentSourceList()[slot].path));
    return true;
}

void OpenDroppedPath(session::Session& s, WindowHandle w, const std::string& path) {
    if (!path.empty()) OpenPath(s, w, path);
}

void ChooseStartSource(const std::string& argument) {
    LoadRecentSources();
    currentSource.clear();
    environmentSource.clear();
    startFailure.clear();
    shownTitle = "Lentaro";
    std::string reason;
    if (!argument.empty()) {
        if (CdSources().OpenPath(argument, &reason)) {
            currentSource = argument;
            NoteSourceOpened(argument);
            return;
        }
        startFailure = "Could not open " + argument + ": " + reason;
    }
    if (CdSources().ChosenByEnvironment()) {
        const char* chosen = std::getenv("LENTARO_CD");
        const std::string name = chosen ? chosen : "";
        if (name == kDemoSourceName) environmentSource = kDemoSourceName;
        else if (!name.empty() && name != "none") environmentSource = SourcePathOf(name);
        return;
    }
    if (RecentSourceList().empty()) return;
    const std::string last = RecentSourceList().front().path;
    bool opened = last == kDemoSourceName;
    if (opened) CdSources().OpenDemoDisc();
    else opened = CdSources().OpenPath(last, &reason);
    if (opened) currentSource = last;
}

void FinishStartSource(session::Session& s, WindowHandle w) {
    // A source LENTARO_CD names is one the user chose, once it is in the drive.
    if (!environmentSource.empty() && s.Cd() && s.Cd()->DiscPresent()) {
        currentSource = std::exchange(environmentSource, std::string());
        NoteSourceOpened(currentSource);
    }
    if (!currentSource.empty()) RestorePassageOf(s, w, currentSource);
    ShowSourceTitle(s, w);
    UpdateOpenItems(w, s.Wave().State() == wave::WaveState::Idle);
}

void ReportStartSourceFailure(WindowHandle w) {
    if (startFailure.empty()) return;
    // Emptied before the box opens, so the message can appear only once.
    const std::string text = std::exchange(startFailure, std::string());
    ShowMessageBox(w, text.c_str());
}

void UpdateOpenItems(WindowHandle w, bool idle) {
    auto& ui = Ui();
    for (int id : {ids::kMenuOpenFile, ids::kMenuOpenFolder, ids::kMenuOpenDemo}) ui.EnableMenuItem(w, id, idle);
    ui.EnableMenuItem(w, ids::kMenuOpenDrive, idle && CdSources().HasDrive());
    const auto& recent = RecentSourceList();
    for (int slot = 0; slot < ids::kRecentItems; ++slot) {
        const int id = ids::kMenuRecentFirst + slot;
        const std::string number = std::string("&").append(std::to_string(slot + 1)).append(" ");
        if (static_cast<size_t>(slot) >= recent.size()) {
            // An empty list still shows that it is empty.
            ui.SetMenuItemText(w, id, slot == 0 ? "(none)" : "");
            ui.EnableMenuItem(w, id, false);
            continue;
        }
        const std::string& path = recent[static_cast<size_t>(slot)].path;
        std::string label = RecentLabel(path);
        // Two files of one name tell themselves apart by their folders.
        const auto same = std::count_if(recent.begin(), recent.end(),
                                        [&](const RecentSource& r) { return RecentLabel(r.path) == label; });
        if (same > 1) label += " (" + fs::path(path).parent_path().filename().string() + ")";
        // A drive is kept by its node, which is there while the drive is.
        const bool there = path == kDemoSourceName ||
                           (IsDriveNode(path) ? CdSources().HasDrive() : Exists(path));
        ui.SetMenuItemText(w, id, number + MenuText(label) + (there ? "" : " (not found)"));
        ui.EnableMenuItem(w, id, idle && there);
    }
}

std::string CurrentTitle(const session::Session& s) {
    if (!s.Cd() || !s.Cd()->DiscPresent()) return {};
    const std::string track = CdSources().TrackTitle(s.Cd()->CurrentTrack());
    return track.empty() ? CdSources().DiscTitle() : track;
}

void ShowSourceTitle(const session::Session& s, WindowHandle w) {
    const std::string title = CurrentTitle(s);
    const std::string text = title.empty() ? "Lentaro" : "Lentaro - " + title;
    if (text == shownTitle) return;
    shownTitle = text;
    Ui().SetText(w, 0, text);
}

bool SaveOpenedSources(const session::Session& s) {
    RememberCurrentPassage(s);
    return SaveRecentSources();
}

int SourceOpenings() { return openings; }

}  // namespace shell
