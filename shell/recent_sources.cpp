// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/recent_sources.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <map>
#include <optional>

#include "platform/cd_audio.h"
#include "platform/profile.h"
#include "shell/kept_paths.h"

namespace shell {

namespace {

// save_names.cpp keeps its Save Folder key in this same section, so a save of the list must write
// its own keys alone and never replace the section as a whole.
constexpr const char* kSection = "Recent Sources";
constexpr size_t kLongestPath = 4096;
// Room for the longest path with every byte escaped.
constexpr size_t kLongestValue = 4 * kLongestPath + 2;

// Most recent first, no path twice, at most kMostRecentSources entries. PassageOf, LiveOf and
// LoopsOf hand out pointers into this vector, so none may be held across NoteSourceOpened or
// LoadRecentSources.
std::vector<RecentSource> recent;

// Slots count from 0 and the file's keys from 1: Key("Source", 0) is "Source1".
std::string Key(const char* name, size_t slot) { return name + std::to_string(slot + 1); }

// The section as the file held it when last read or written, by key in lower case.
std::map<std::string, std::string> stored;

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 0x7F can be in a plain char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void ReadStored() {
    stored.clear();
    // When two keys differ only in case, emplace keeps the first value and ignores the second.
    for (auto& [key, value] : platform::profile::ReadSection(kSection)) stored.emplace(Lower(key), std::move(value));
}

std::string Read(const std::string& key) {
    const auto it = stored.find(Lower(key));
    // The cut falls at 16387 characters, one more than a path of 4096 bytes takes with each
    // escaped to four and two quotes added. A missing key reads as empty, so callers cannot tell
    // it from an empty value.
    return it == stored.end() ? std::string() : it->second.substr(0, kLongestValue + 1);
}

std::string LoopKey(size_t slot, size_t n) { return Key("Loop", slot) + "." + std::to_string(n + 1); }

std::optional<LiveSetting> ParseLive(const std::string& text) {
    int speed = 0, cents = 0;
    char tail = 0;
    // The last %c catches anything but blanks after the two numbers: "75 -200" converts two fields
    // and passes, "75 -200 x" converts three and is refused.
    if (std::sscanf(text.c_str(), "%d %d %c", &speed, &cents, &tail) != 2) return std::nullopt;
    // A setting out of range is dropped whole, not clamped, and the source then counts as having
    // none of its own.
    if (speed < platform::kLiveSpeedMin || speed > platform::kLiveSpeedMax || cents < -platform::kLivePitchLimit ||
        cents > platform::kLivePitchLimit)
        return std::nullopt;
    return LiveSetting{speed, cents};
}

// Only what differs from the file, so a run that changed nothing leaves it alone.
void Differ(std::vector<platform::profile::Entry>& entries, const std::string& key,
            const std::optional<std::string>& value) {
    // A value is queued when the file has another or none. Without a value, an entry is queued
    // only if the file still has the key: going from three loops to two queues Loop1.3 with no
    // value.
    const std::string now = Read(key);
    if (value ? *value != now || now.empty() : !now.empty()) entries.push_back({key, value});
}

// Writes to passage only on success, so LoadRecentSources can ignore the result: after a bad text
// the track is still 0, meaning none.
bool ParsePassage(const std::string& text, Passage* passage) {
    int track = 0;
    unsigned sm = 0, ss = 0, sf = 0, em = 0, es = 0, ef = 0;
    char tail = 0;
    // Whole seconds, as passages were first kept, or with frames.
    const bool whole = std::sscanf(text.c_str(), "%d %u:%u %u:%u %c", &track, &sm, &ss, &em, &es, &tail) == 5;
    // The first scan stops at the second colon of "3 1:02:30 1:05:00" with three fields read, and
    // this one starts over with frames. In the short form sf and ef keep their 0.
    if (!whole && std::sscanf(text.c_str(), "%d %u:%u:%u %u:%u:%u %c", &track, &sm, &ss, &sf, &em, &es, &ef, &tail) != 7)
        return false;
    // %u accepts a minus sign and wraps the number to a huge one, which these upper limits refuse
    // too. The limit on minutes also keeps the seconds computed below small, at most 15359.
    if (track < 1 || ss > 59 || es > 59 || sm > 255 || em > 255 || sf > 74 || ef > 74) return false;
    *passage = {track, sm * 60 + ss, em * 60 + es, sf, ef};
    return true;
}

std::string FormatPassage(const Passage& p) {
    char text[64];
    // Frames are written for both ends or for neither. Track 3 from 62 s and 30 frames to 65 s
    // gives "3 1:02:30 1:05:00".
    if (p.startFrame == 0 && p.endFrame == 0)
        std::snprintf(text, sizeof text, "%d %u:%02u %u:%02u", p.track, p.startSecond / 60, p.startSecond % 60,
                      p.endSecond / 60, p.endSecond % 60);
    else
        std::snprintf(text, sizeof text, "%d %u:%02u:%02u %u:%02u:%02u", p.track, p.startSecond / 60,
                      p.startSecond % 60, p.startFrame, p.endSecond / 60, p.endSecond % 60, p.endFrame);
    return text;
}

RecentSource* Find(const std::string& path) {
    auto it = std::find_if(recent.begin(), recent.end(), [&](const RecentSource& r) { return r.path == path; });
    return it == recent.end() ? nullptr : &*it;
}

}  // namespace

void LoadRecentSources() {
    recent.clear();
    ReadStored();
    for (size_t slot = 0; slot < kMostRecentSources; ++slot) {
        RecentSource source;
        // A skipped slot leaves no gap: without a Source2, Source3 becomes the second entry, and
        // the next save moves it to slot 2 together with its passage and loops.
        source.path = DecodePath(Read(Key("Source", slot)));
        // Longer than a path can be: not one this program wrote, and not one to write back.
        if (source.path.empty() || source.path.size() > kLongestPath || Find(source.path)) continue;
        ParsePassage(Read(Key("Passage", slot)), &source.passage);
        source.live = ParseLive(Read(Key("Live", slot)));
        for (size_t n = 0; n < kMostLoops; ++n) {
            size_t at = 0;
            std::string why;
            if (auto loop = ParseLoop(Read(LoopKey(slot, n)))) AddLoop(source.loops, std::move(*loop), &at, &why);
        }
        recent.push_back(std::move(source));
    }
}

bool SaveRecentSources() {
    // A path too long to be read back would come back cut: it is left out
    // whole, never written without its passage or in another's slot.
    std::vector<const RecentSource*> kept;
    for (const RecentSource& source : recent) {
        if (source.path.size() <= kLongestPath) kept.push_back(&source);
    }
    // Read again so that Differ compares with what the file holds now, not with what it held at
    // the last load or save.
    ReadStored();
    std::vector<platform::profile::Entry> entries;
    // Runs over all the slots, not just those in use, so that keys left by a longer list are
    // cleared.
    for (size_t slot = 0; slot < kMostRecentSources; ++slot) {
        const RecentSource* source = slot < kept.size() ? kept[slot] : nullptr;
        std::optional<std::string> path, passage, live;
        if (source) {
            // An unchanged path goes to Differ bare, equal to what Read returns, and queues
            // nothing. Only a changed one gets quotes.
            const std::string encoded = EncodePath(source->path);
            // The quotes are the file's; what is read back is the path alone.
            path = Read(Key("Source", slot)) == encoded ? encoded : "\"" + encoded + "\"";
            if (source->passage.track > 0) passage = FormatPassage(source->passage);
            if (source->live) live = std::to_string(source->live->speedPercent) + " " + std::to_string(source->live->cents);
        }
        Differ(entries, Key("Source", slot), path);
        Differ(entries, Key("Passage", slot), passage);
        Differ(entries, Key("Live", slot), live);
        for (size_t n = 0; n < kMostLoops; ++n) {
            std::optional<std::string> loop;
            if (source && n < source->loops.size()) loop = FormatLoop(source->loops[n]);
            Differ(entries, LoopKey(slot, n), loop);
        }
    }
    const bool written = entries.empty() || platform::profile::WriteStrings(kSection, entries);
    // Also after a failed write, so stored follows the file and not what was meant to be in it.
    ReadStored();
    return written;
}

const std::vector<RecentSource>& RecentSourceList() { return recent; }

void NoteSourceOpened(const std::string& path) {
    RecentSource source;
    source.path = path;
    if (RecentSource* known = Find(path)) {
        // Copied before the erase, since known points into the vector. The passage, live setting
        // and loops so move to the front with the path.
        source = *known;
        recent.erase(recent.begin() + (known - recent.data()));
    }
    recent.insert(recent.begin(), std::move(source));
    // The insert can make one entry too many; the oldest then goes, along with its loops.
    if (recent.size() > kMostRecentSources) recent.resize(kMostRecentSources);
}

void NotePassage(const std::string& path, const Passage& passage) {
    if (RecentSource* known = Find(path)) known->passage = passage;
}

const Passage* PassageOf(const std::string& path) {
    const RecentSource* known = Find(path);
    return known && known->passage.track > 0 ? &known->passage : nullptr;
}

void NoteLive(const std::string& path, const LiveSetting& live) {
    if (RecentSource* known = Find(path)) known->live = live;
}

const LiveSetting* LiveOf(const std::string& path) {
    const RecentSource* known = Find(path);
    return known && known->live ? &*known->live : nullptr;
}

std::vector<NamedLoop>* LoopsOf(const std::string& path) {
    RecentSource* known = Find(path);
    return known ? &known->loops : nullptr;
}

}  // namespace shell
