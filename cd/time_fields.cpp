/*
 * Turns the mm:ss text typed into the cycle and section fields into times and writes them back in
 * normal form. A commit takes the field's text, splits it with ReadTimeTokens, limits the result
 * and rewrites the field from the stored value, even when the text was refused. CD times are kept
 * as TMSF and limited by the current track. Section times are kept as byte offsets, so they depend
 * on the format's byte rate and on playFile; without a byte rate the section fields are left as
 * they are.
 */
#include "cd/time_fields.h"

#include <cstdio>
#include <string>

#include "cd/cd_player.h"
#include "resources/control_ids.h"
#include "wave/wave_player.h"

using platform::MsfMinute;
using platform::MsfSecond;
using platform::TmsfMinute;
using platform::TmsfSecond;
using platform::Ui;

namespace {
bool IsSeparator(char c) { return c == ':' || c == ',' || c == '.' || c == ' ' || c == '/'; }

// What a commit reads of its field: the typed text, at most 5 characters.
std::string FieldText(platform::ControlRef field) {
    // Longer text is cut, not refused: "12:345" is read as "12:34".
    std::string text = Ui().GetText(field.window, field.id);
    if (text.size() > kTimeFieldChars) text.resize(kTimeFieldChars);
    return text;
}

// Octave Down plays every byte twice, so a byte lasts twice as long.
bool OctaveDown(const WavePlayer& player) { return player.playFile == 0; }

uint32_t PlayedFileLength(const WavePlayer& player) {
    return player.files[player.playFile == 0 ? 0 : 1].length;
}

// Bytes per second of the current format; 0 when there is none to divide by.
uint32_t BytesPerSecond(const WavePlayer& player) {
    return player.format ? player.format->avgBytesPerSec : 0;
}

// Under Octave Down a second uses half the bytes: 10 seconds at 22050 bytes per second are 110250
// instead of 220500. The product is 64-bit because high rates can pass 32 bits; the callers limit
// it before they narrow it.
uint64_t SecondsToBytes(const WavePlayer& player, uint32_t seconds) {
    uint64_t bytes = static_cast<uint64_t>(BytesPerSecond(player)) * seconds;
    return OctaveDown(player) ? bytes / 2 : bytes;
}

void ShowWaveOffset(const WavePlayer& player, platform::ControlRef field, uint32_t bytes) {
    // The byte rate must not be 0 here; both section commits return before this call when it is.
    const float quotient = static_cast<float>(static_cast<double>(bytes) / BytesPerSecond(player));
    const auto seconds = static_cast<uint32_t>(OctaveDown(player) ? quotient * 2.0f : quotient);
    ShowFieldTime(field, seconds / 60, seconds % 60);
}
}  // namespace

void ShowFieldTime(platform::ControlRef field, uint32_t minute, uint32_t second) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", minute, second);
    Ui().SetText(field.window, field.id, text);
}

bool ReadTimeTokens(std::string_view text, int* first, int* second, int* count) {
    int values[2] = {0, 0};
    int tokens = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        int value = 0;
        size_t digits = 0;
        for (; i < text.size() && !IsSeparator(text[i]); ++i, ++digits) {
            // The third digit of a token is refused before it is added, so a value stays within
            // 99. The outputs are not written on failure.
            if (text[i] < '0' || text[i] > '9' || digits == 2) return false;
            value = value * 10 + (text[i] - '0');
        }
        if (tokens < 2) values[tokens] = value;
        ++tokens;
    }
    if (tokens == 0) return false;
    *first = values[0];
    *second = values[1];
    *count = tokens < 2 ? tokens : 2;
    return true;
}

bool ParseWaveTime(std::string_view text, uint32_t* seconds) {
    int a = 0, b = 0, count = 0;
    if (!ReadTimeTokens(text, &a, &b, &count)) return false;
    *seconds = static_cast<uint32_t>(count == 1 ? a : a * 60 + b);
    return true;
}

bool CDPlayer::ParseCdTime(std::string_view text, uint32_t* tmsf) {
    int a = 0, b = 0, count = 0;
    if (!ReadTimeTokens(text, &a, &b, &count)) return false;
    // With no length to limit against (no disc read yet) nothing new is taken.
    const uint32_t length = LengthOfTrack(currentTrack);
    const int lm = static_cast<int>(MsfMinute(length));
    const int ls = static_cast<int>(MsfSecond(length));
    if (lm == 0 && ls == 0) return false;

    int minute = 0, second = a;
    if (count == 2) {
        // A minute above the track's is lowered but the typed second is kept: in a track of 3:25,
        // "9:10" becomes 3:10.
        minute = a < lm ? a : lm;
        second = b;
    }
    if (minute == lm) {
        // In the last minute the limit is one second before the length: with 3:25, "3:40" becomes
        // 3:24. With 4:00 the limit is -1, which the next step turns into 3:59. The minute cannot
        // go below 0, since a length of 0:00 was refused above.
        if (second > ls - 1) second = ls - 1;
        if (second == -1) {
            minute -= 1;
            second = 59;
        }
    } else if (second > 59) {
        second = 59;
    }
    *tmsf = platform::PackTmsf(static_cast<uint32_t>(currentTrack), static_cast<uint32_t>(minute),
                               static_cast<uint32_t>(second), 0);
    return true;
}

// A rejected text is replaced by the time in force, an accepted one by its
// normal form.
static void CommitCdField(CDPlayer& cd, int id, uint32_t& time) {
    const platform::ControlRef field{cd.mainWindow, id};
    uint32_t t = 0;
    if (cd.ParseCdTime(FieldText(field), &t)) time = t;
    ShowFieldTime(field, TmsfMinute(time), TmsfSecond(time));
}

// Start and end are not compared with each other here. With an end not above the start,
// CycleSectors gives 0 and Tick skips its time test.
void CDPlayer::CommitCycleStart() { CommitCdField(*this, ids::kCycleStartField, cycleStart); }
void CDPlayer::CommitCycleEnd() { CommitCdField(*this, ids::kCycleEndField, cycleEnd); }

void CommitSectionStart(WavePlayer& player, platform::WindowHandle mainWindow) {
    const platform::ControlRef field{mainWindow, ids::kSectionStartField};
    if (BytesPerSecond(player) == 0) return;
    uint32_t t = 0;
    if (ParseWaveTime(FieldText(field), &t)) {
        uint64_t bytes = SecondsToBytes(player, t);
        // A 16-bit start must fall on a whole sample.
        if (player.format->blockAlign == 2 && bytes % 2 == 1) bytes += 1;
        // Limited after the rounding, so that the extra byte cannot carry the start past the end.
        // To move a section of 0:00 to 0:10 up to 0:20 to 0:30, the end has to be committed first;
        // otherwise the start stops at 0:10.
        if (bytes > player.sectionEnd) bytes = player.sectionEnd;
        player.sectionStart = static_cast<uint32_t>(bytes);
    }
    ShowWaveOffset(player, field, player.sectionStart);
}

void CommitSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow) {
    const platform::ControlRef field{mainWindow, ids::kSectionEndField};
    if (BytesPerSecond(player) == 0) return;
    uint32_t t = 0;
    if (ParseWaveTime(FieldText(field), &t)) {
        uint64_t bytes = SecondsToBytes(player, t);
        // The file's length is applied first and the section start second, so an end typed before
        // the start becomes the start and leaves an empty section.
        if (bytes > PlayedFileLength(player)) bytes = PlayedFileLength(player);
        if (bytes < player.sectionStart) bytes = player.sectionStart;
        player.sectionEnd = static_cast<uint32_t>(bytes);
    }
    ShowWaveOffset(player, field, player.sectionEnd);
}

void ResetWaveSection(WavePlayer& player, platform::WindowHandle mainWindow) {
    // Returning here leaves the fields and the section unchanged. playFile must already have its
    // new value, because it selects the file whose length becomes the section end.
    if (!player.recordingAvailable || BytesPerSecond(player) == 0) return;
    Ui().Enable(mainWindow, ids::kSectionStartField, true);
    Ui().Enable(mainWindow, ids::kSectionEndField, true);
    Ui().Enable(mainWindow, ids::kSectionCycleBox, true);
    player.sectionStart = 0;
    ShowFieldTime({mainWindow, ids::kSectionStartField}, 0, 0);
    const uint32_t length = PlayedFileLength(player);
    uint32_t seconds = length / BytesPerSecond(player);
    if (OctaveDown(player)) seconds *= 2;
    ShowFieldTime({mainWindow, ids::kSectionEndField}, seconds / 60, seconds % 60);
    player.sectionEnd = length;
}
