// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/plain_text.h"

namespace platform::disc {

namespace {

// Reads the text of a cue sheet into files, tracks and titles, and refuses what cannot be laid
// out. ParseCueSheet first brings UTF-16 to UTF-8, then splits each line into words and acts on
// the first one, regardless of case. Commands depend on what came before: a TRACK joins the last
// FILE, and an INDEX or TITLE applies to that file's last track. Start times are checked in a
// second pass, once every line has been seen, and are held one too high until then.
std::string Upper(std::string_view s) {
    std::string u(s);
    // Taken as unsigned char because toupper is undefined for the negative values a plain char may
    // hold.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

// Words of a line; a quoted word keeps its blanks and loses its quotes.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            const size_t close = line.find('"', i + 1);
            // A quote that is never closed takes the rest of the line. An empty pair of quotes
            // still counts as a word, which is why FILE checks for an empty name.
            const size_t end = close == std::string_view::npos ? line.size() : close;
            word = std::string(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// "mm:ss:ff" in sectors; null, else what is wrong with it.
const char* ParseTime(const std::string& text, uint32_t* sectors) {
    unsigned m = 0, s = 0, f = 0;
    char tail = 0;
    // %u would accept leading blanks or a sign, hence the digit test. The %c catches anything
    // after the time: "00:02:00x" converts four fields, not three.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
        std::sscanf(text.c_str(), "%u:%u:%u%c", &m, &s, &f, &tail) != 3)
        return "INDEX without a time (mm:ss:ff)";
    if (s > 59) return "INDEX time with seconds past 59";
    if (f > 74) return "INDEX time with frames past 74 (a second holds 75)";
    // Keeps the sum within 32 bits: 9999:59:74 comes to 44,999,999 sectors.
    if (m > 9999) return "INDEX time past 9999 minutes";
    *sectors = (m * 60 + s) * 75 + f;
    return nullptr;
}

// UTF-16 text (with its byte-order mark, as some editors save) as UTF-8.
std::string FromUtf16(std::string_view text) {
    const bool big = static_cast<unsigned char>(text[0]) == 0xFE;
    std::string out;
    auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        return big ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
    };
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
            // surrogate without its partner becomes U+FFFD below.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(c, out);
    }
    return out;
}

bool Fail(std::string* reason, int line, const char* what) {
    *reason = "not a cue sheet Lentaro can read (line " + std::to_string(line) + ": " + what + ")";
    return false;
}

}  // namespace

bool ParseCueSheet(std::string_view text, CueSheet* sheet, std::string* reason) {
    *sheet = {};
    // Declared out here because `text` may view it until the function returns.
    std::string decoded;
    if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")) {
        decoded = FromUtf16(text);
        text = decoded;
    }
    int lineNumber = 0;
    size_t at = 0;
    // Text editors and rippers on other systems start the file with a byte-order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
    while (at < text.size()) {
        // Lines end in LF, CR LF, or CR alone (old Mac editors).
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // On a last line without a line end, `end` is the text's size: substr gives an empty view
        // and `at` passes the end, which stops the loop.
        at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        ++lineNumber;
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;
        const std::string command = Upper(w[0]);
        // Looked up afresh on each line, as adding a track or file may move the earlier ones. It
        // is null between a FILE and its first TRACK, so a TITLE there goes to the sheet.
        CueTrack* track = sheet->files.empty() || sheet->files.back().tracks.empty()
                              ? nullptr
                              : &sheet->files.back().tracks.back();
        if (command == "FILE") {
            if (w.size() < 2 || w[1].empty()) return Fail(reason, lineNumber, "FILE without a name");
            CueFile file;
            file.name = w[1];
            const std::string type = w.size() > 2 ? Upper(w[2]) : "BINARY";
            // Other types, WAVE or MP3 for instance, are left for CueDisc to open as audio files.
            file.raw = type == "BINARY" || type == "MOTOROLA";
            file.bigEndian = type == "MOTOROLA";
            sheet->files.push_back(std::move(file));
        } else if (command == "TRACK") {
            if (sheet->files.empty()) return Fail(reason, lineNumber, "TRACK before any FILE");
            if (w.size() < 3) return Fail(reason, lineNumber, "TRACK without a number and a mode");
            CueTrack next;
            next.number = std::atoi(w[1].c_str());
            const std::string mode = Upper(w[2]);
            next.audio = mode == "AUDIO";
            // Sectors of 2352 bytes are as long as audio sectors, so one count of frames serves
            // both kinds of track.
            if (!next.audio && mode.find("/2352") == std::string::npos)
                return Fail(reason, lineNumber, "a data track whose sectors are not 2352 bytes");
            sheet->files.back().tracks.push_back(std::move(next));
        } else if (command == "INDEX") {
            if (!track) return Fail(reason, lineNumber, "INDEX outside a TRACK");
            uint32_t sectors = 0;
            if (w.size() < 3) return Fail(reason, lineNumber, "INDEX without a time (mm:ss:ff)");
            if (const char* wrong = ParseTime(w[2], &sectors)) return Fail(reason, lineNumber, wrong);
            // 00:00:00 is a valid start, so times are stored one up: 00:02:00 is kept as 151 and
            // becomes 150 below. Other indexes are checked but not kept, so a gap marked by INDEX
            // 00 stays with the track before it.
            if (std::atoi(w[1].c_str()) == 1) track->start = sectors + 1;  // 0 means not seen
        } else if (command == "TITLE" || command == "PERFORMER") {
            const std::string value = w.size() > 1 ? w[1] : "";
            std::string& field = track ? (command == "TITLE" ? track->title : track->performer)
                                       : (command == "TITLE" ? sheet->title : sheet->performer);
            field = value;
        }
        // REM, CATALOG, FLAGS, ISRC, PREGAP, POSTGAP, SONGWRITER, CDTEXTFILE: nothing to lay out.
    }
    bool anyTrack = false;
    for (CueFile& file : sheet->files) {
        // Starts over with each file, since times count from the start of their own file.
        const CueTrack* previous = nullptr;
        for (CueTrack& track : file.tracks) {
            if (track.start == 0) {
                *reason = "the cue sheet gives track " + std::to_string(track.number) + " no start (INDEX 01)";
                return false;
            }
            // Taken down before the comparisons, as the previous track's start already has been.
            --track.start;
            if (previous && track.start < previous->start) {
                *reason = "the cue sheet's track " + std::to_string(track.number) + " starts before the one ahead of it";
                return false;
            }
            if (previous && track.start == previous->start) {
                *reason = "the cue sheet's tracks " + std::to_string(previous->number) + " and " +
                          std::to_string(track.number) + " start at the same time";
                return false;
            }
            previous = &track;
            anyTrack = true;
        }
    }
    if (!anyTrack) {
        *reason = "the cue sheet lists no tracks";
        return false;
    }
    return true;
}

}  // namespace platform::disc
