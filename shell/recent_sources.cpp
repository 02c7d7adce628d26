// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/recent_sources.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/profile.h"
#include "shell/kept_paths.h"

namespace shell {

namespace {

constexpr const char* kSection = "Recent Sources";
constexpr size_t kLongestPath = 4096;
// Room for the longest path with every byte escaped.
constexpr size_t kLongestValue = 4 * kLongestPath + 2;

std::vector<RecentSource> recent;

std::string Key(const char* name, size_t slot) { return name + std::to_string(slot + 1); }

std::string Read(const std::string& key) {
    std::vector<char> text(kLongestValue + 2);
    platform::profile::GetString(kSection, key.c_str(), "", text.data(), text.size());
    return text.data();
}

bool ParsePassage(const std::string& text, Passage* passage) {
    int track = 0;
    unsigned sm = 0, ss = 0, em = 0, es = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d %u:%u %u:%u %c", &track, &sm, &ss, &em, &es, &tail) != 5) return false;
    if (track < 1 || ss > 59 || es > 59 || sm > 255 || em > 255) return false;
    *passage = {track, sm * 60 + ss, em * 60 + es};
    return true;
}

std::string FormatPassage(const Passage& p) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %u:%02u %u:%02u", p.track, p.startSecond / 60, p.startSecond % 60,
                  p.endSecond / 60, p.endSecond % 60);
    return text;
}

RecentSource* Find(const std::string& path) {
    auto it = std::find_if(recent.begin(), recent.end(), [&](const RecentSource& r) { return r.path == path; });
    return it == recent.end() ? nullptr : &*it;
}

}  // namespace

void LoadRecentSources() {
    recent.clear();
    for (size_t slot = 0; slot < kMostRecentSources; ++slot) {
        RecentSource source;
        source.path = DecodePath(Read(Key("Source", slot)));
        // Longer than a path can be: not one this program wrote, and not one to write back.
        if (source.path.empty() || source.path.size() > kLongestPath || Find(source.path)) continue;
        ParsePassage(Read(Key("Passage", slot)), &source.passage);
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
    std::vector<platform::profile::Entry> entries;
    for (size_t slot = 0; slot < kMostRecentSources; ++slot) {
        const RecentSource* source = slot < kept.size() ? kept[slot] : nullptr;
        std::optional<std::string> path, passage;
        if (source) {
            const std::string encoded = EncodePath(source->path);
            // The quotes are the file's; what is read back is the path alone.
            path = Read(Key("Source", slot)) == encoded ? encoded : "\"" + encoded + "\"";
            if (source->passage.track > 0) passage = FormatPassage(source->passage);
        }
        // Only what differs, so a run that changed nothing leaves the file alone.
        const std::string nowPath = Read(Key("Source", slot)), nowPassage = Read(Key("Passage", slot));
        if (path ? *path != nowPath || nowPath.empty() : !nowPath.empty()) entries.push_back({Key("Source", slot), path});
        if (passage ? *passage != nowPassage || nowPassage.empty() : !nowPassage.empty())
            entries.push_back({Key("Passage", slot), passage});
    }
    return entries.empty() || platform::profile::WriteStrings(kSection, entries);
}

const std::vector<RecentSource>& RecentSourceList() { return recent; }

void NoteSourceOpened(const std::string& path) {
    RecentSource source{path, {}};
    if (RecentSource* known = Find(path)) {
        source = *known;
        recent.erase(recent.begin() + (known - recent.data()));
    }
    recent.insert(recent.begin(), std::move(source));
    if (recent.size() > kMostRecentSources) recent.resize(kMostRecentSources);
}

void NotePassage(const std::string& path, const Passage& passage) {
    if (RecentSource* known = Find(path)) known->passage = passage;
}

const Passage* PassageOf(const std::string& path) {
    const RecentSource* known = Find(path);
    return known && known->passage.track > 0 ? &known->passage : nullptr;
}

}  // namespace shell
