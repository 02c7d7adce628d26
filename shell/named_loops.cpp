// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/named_loops.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "platform/cd_audio.h"
#include "platform/plain_text.h"
#include "shell/kept_paths.h"

namespace shell {

namespace {

using platform::TmsfFrame;
using platform::TmsfMinute;
using platform::TmsfSecond;
using platform::TmsfTrack;

uint32_t Sectors(uint32_t tmsf) { return platform::TmsfSectors(tmsf); }

// The sort key: track, then start, then end. The name has no part in it, so loops with equal keys
// are one passage whatever they are called.
auto Order(uint32_t start, uint32_t end) { return std::make_tuple(TmsfTrack(start), Sectors(start), Sectors(end)); }
auto Order(const NamedLoop& loop) { return Order(loop.start, loop.end); }

// As the cycle fields show it: rounded to tenths, which may carry into the next second.
std::string Tenths(uint32_t tmsf) {
    // 75 frames are 10 tenths, so a frame is 2/15 of a tenth, and the 7 rounds to the nearest.
    // 0:59:74 gives 590 + 155 / 15 = 600, shown as 1:00.0.
    const uint32_t tenths = (TmsfMinute(tmsf) * 60 + TmsfSecond(tmsf)) * 10 + (TmsfFrame(tmsf) * 2 + 7) / 15;
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u.%u", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// Besides control bytes: what would end the quoted name or read as the file's own.
constexpr std::string_view kEscapedInNames = "\"=[];";

}  // namespace

std::string ProposedLoopName(uint32_t start, uint32_t end) { return Tenths(start) + "-" + Tenths(end); }

std::string TidyLoopName(std::string_view typed) { return platform::PlainLine(typed, kLongestLoopName); }

std::string FormatLoop(const NamedLoop& loop) {
    char text[64];
    // The track is written once, since the end lies in the start's track; ParseLoop packs that
    // number into both.
    std::snprintf(text, sizeof text, "%u %u:%02u:%02u %u:%02u:%02u ", TmsfTrack(loop.start), TmsfMinute(loop.start),
                  TmsfSecond(loop.start), TmsfFrame(loop.start), TmsfMinute(loop.end), TmsfSecond(loop.end),
                  TmsfFrame(loop.end));
    std::string line(text);
    line += '"';
    line += EncodePath(loop.name, kEscapedInNames);
    line += '"';
    return line;
}

std::optional<NamedLoop> ParseLoop(std::string_view text) {
    // The longest line this program writes: "99 255:59:74 255:59:74 " and the
    // longest name with every byte escaped, between its quotes.
    const std::string line(text.substr(0, 23 + 4 * kLongestLoopName + 2));
    unsigned track = 0, sm = 0, ss = 0, sf = 0, em = 0, es = 0, ef = 0;
    int used = 0;
    // The blank before %n skips to the opening quote and `used` gets its index; %n does not count
    // towards the 7.
    if (std::sscanf(line.c_str(), "%u %u:%u:%u %u:%u:%u %n", &track, &sm, &ss, &sf, &em, &es, &ef, &used) != 7)
        return std::nullopt;
    // sscanf takes numbers of any size, so the ranges are checked before packing.
    if (track < 1 || track > 99 || sm > 255 || em > 255 || ss > 59 || es > 59 || sf > 74 || ef > 74)
        return std::nullopt;
    const std::string_view quoted = std::string_view(line).substr(static_cast<size_t>(used));
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    NamedLoop loop{TidyLoopName(DecodePath(std::string(quoted.substr(1, quoted.size() - 2)))),
                   platform::PackTmsf(track, sm, ss, sf), platform::PackTmsf(track, em, es, ef)};
    // A name that tidies away to nothing, or an end at or before the start, rejects the line.
    if (loop.name.empty() || Sectors(loop.start) >= Sectors(loop.end)) return std::nullopt;
    return loop;
}

bool AddLoop(std::vector<NamedLoop>& loops, NamedLoop loop, size_t* at, std::string* why) {
    // Looked for before the limit, so even a full list names the loop that already holds the
    // passage.
    const auto same = std::find_if(loops.begin(), loops.end(),
                                   [&](const NamedLoop& l) { return Order(l) == Order(loop); });
    if (same != loops.end()) {
        *why = "This passage is already the loop \"" + same->name + "\".";
        return false;
    }
    if (loops.size() >= kMostLoops) {
        *why = "A source keeps at most " + std::to_string(kMostLoops) + " loops: delete one to add another.";
        return false;
    }
    // The first loop that sorts after the new one: inserting there keeps the order StepLoop relies
    // on.
    const auto place = std::upper_bound(loops.begin(), loops.end(), loop,
                                        [](const NamedLoop& a, const NamedLoop& b) { return Order(a) < Order(b); });
    // The index comes from insert's own result, as the insertion can invalidate `place`.
    const auto added = loops.insert(place, std::move(loop));
    *at = static_cast<size_t>(added - loops.begin());
    return true;
}

// The cycle need not be a kept loop. With loops from 0:10, 0:20 and 0:30 of one track and a cycle
// from 0:15, +1 gives index 1 and -1 index 0; from 0:35, +1 wraps to 0.
std::optional<size_t> StepLoop(const std::vector<NamedLoop>& loops, uint32_t start, uint32_t end, int step) {
    if (loops.empty()) return std::nullopt;
    const auto now = Order(start, end);
    if (step > 0) {
        for (size_t i = 0; i < loops.size(); ++i)
            if (Order(loops[i]) > now) return i;
        return 0;
    }
    // The test comes before the decrement, so the body sees size - 1 down to 0.
    for (size_t i = loops.size(); i-- > 0;)
        if (Order(loops[i]) < now) return i;
    return loops.size() - 1;
}

}  // namespace shell
