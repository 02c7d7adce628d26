// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source's named loops: passages the user keeps under a name, to make the
// cycle again with a key or from the Loops dialog. Kept in order of track and
// start, so the next loop is the next passage of the music. Each is one line
// of LENTARO.INI, with the source's recent entry:
//
//     Loop1.3=2 0:58:00 1:02:45 "Verse one"
//
// the track, the start and the end as minutes:seconds:frames (75 frames a
// second) from the track's start, and the name between quotes with control
// characters, quotes, '=', '[', ']', ';' and '\' written as \xHH.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

constexpr size_t kMostLoops = 50;
constexpr size_t kLongestLoopName = 80;  // bytes

struct NamedLoop {
    std::string name;
    uint32_t start = 0;  // TMSF
    uint32_t end = 0;    // TMSF, of the start's track
};

// "0:58.0-1:02.6": the passage's times, in tenths.
std::string ProposedLoopName(uint32_t start, uint32_t end);
// A typed name as it is kept: one plain line, blanks at its ends gone, cut
// to the longest name between two characters. Empty: no name.
std::string TidyLoopName(std::string_view typed);

std::string FormatLoop(const NamedLoop& loop);
// Nothing for a line this program would not have written.
std::optional<NamedLoop> ParseLoop(std::string_view text);

// Puts `loop` in its place; false, with the reason for the user, when the
// list is full or already holds that passage. `at` gets its index.
bool AddLoop(std::vector<NamedLoop>& loops, NamedLoop loop, size_t* at, std::string* why);

// The loop after (`step` +1) or before (-1) the passage from `start` to
// `end`, round from the last to the first; none for an empty list.
std::optional<size_t> StepLoop(const std::vector<NamedLoop>& loops, uint32_t start, uint32_t end, int step);

}  // namespace shell
