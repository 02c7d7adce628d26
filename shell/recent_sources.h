// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sources the user opened last, most recent first, each with the passage
// last set in it (its track and the cycle's start and end), so that opening it
// again brings the passage back. Kept in LENTARO.INI, in a section of its own:
//
//     [Recent Sources]
//     Source1="/home/me/Music/solo.flac"
//     Passage1=1 0:12 0:20
//     Passage2=3 1:02:30 1:05:00
//     Live1=75 -200
//     Loop1.1=1 0:12:00 0:16:30 "Intro"
//
// A passage whose ends fall between whole seconds has them as
// minutes:seconds:frames, as a loop does. Live is the speed (percent) and pitch (cents) last heard from it; an entry
// without one plays at the speed and pitch in force. Its named loops follow,
// numbered from 1 (shell/named_loops.h).
//
// A path is written between quotes, so blanks at its ends survive, with its
// control characters as \xHH and a backslash doubled. The demo
// disc is kept as "demo", the first drive as its device node.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "shell/named_loops.h"

namespace shell {

constexpr size_t kMostRecentSources = 8;
constexpr const char* kDemoSourceName = "demo";

struct Passage {
    int track = 0;  // 0: none known
    unsigned startSecond = 0;
    unsigned endSecond = 0;
    unsigned startFrame = 0;  // CD frames (0..74) into those seconds
    unsigned endFrame = 0;
};

struct LiveSetting {
    int speedPercent = 100;
    int cents = 0;
};

struct RecentSource {
    std::string path;
    Passage passage;
    std::optional<LiveSetting> live;
    std::vector<NamedLoop> loops;
};

// Reads the list from the settings file (a missing or damaged entry is left out).
void LoadRecentSources();
// Writes it back in one piece; the file's other sections and keys stay as
// they are. False when the file could not take it (nothing of it is written).
bool SaveRecentSources();

const std::vector<RecentSource>& RecentSourceList();
// The source goes to the front, keeping a passage it had; the list keeps eight.
void NoteSourceOpened(const std::string& path);
// Remembers the passage of a listed source.
void NotePassage(const std::string& path, const Passage& passage);
// Null when the source is not listed or has no passage.
const Passage* PassageOf(const std::string& path);
void NoteLive(const std::string& path, const LiveSetting& live);
// Null when the source is not listed or never had its own.
const LiveSetting* LiveOf(const std::string& path);
// The loops of a listed source; null when it is not listed.
std::vector<NamedLoop>* LoopsOf(const std::string& path);

}  // namespace shell
