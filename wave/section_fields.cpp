// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave/section_fields.h"

#include <algorithm>

#include "platform/time_field_text.h"
#include "resources/control_ids.h"
#include "wave/wave_player.h"

namespace wave {

using platform::ReadFieldText;
using platform::ShowFieldTime;
using platform::Ui;

namespace {

// Octave Down plays every byte twice, so a byte lasts twice as long.
bool OctaveDown(const WavePlayer& player) { return player.PlayedFileIndex() == 0; }

uint32_t PlayedFileLength(const WavePlayer& player) { return player.File(player.PlayedFileIndex()).length; }

// Bytes per second of the current format; 0 when there is none to divide by.
uint32_t BytesPerSecond(const WavePlayer& player) {
    return player.Format() ? player.Format()->avgBytesPerSec : 0;
}

// Rounded down to a whole byte; whole seconds give A x seconds exactly.
uint64_t TenthsToBytes(const WavePlayer& player, uint32_t tenths) {
    const uint64_t tenthBytes = static_cast<uint64_t>(BytesPerSecond(player)) * tenths;
    return tenthBytes / (OctaveDown(player) ? 20 : 10);
}

// The time at the end of the byte, truncated to the tenth: a typed time was
// rounded down to a whole byte, and still shows as typed.
uint32_t OffsetTenths(const WavePlayer& player, uint32_t bytes) {
    const uint64_t perByte = OctaveDown(player) ? 20 : 10;
    return static_cast<uint32_t>((static_cast<uint64_t>(bytes) + 1) * perByte / BytesPerSecond(player));
}

void ShowWaveOffset(const WavePlayer& player, platform::ControlRef field, uint32_t bytes) {
    const uint32_t tenths = OffsetTenths(player, bytes);
    ShowFieldTime(field, tenths / 600, tenths / 10 % 60, static_cast<int>(tenths % 10));
}

void SetSectionStart(WavePlayer& player, uint32_t tenths) {
    uint64_t bytes = TenthsToBytes(player, tenths);
    // A 16-bit start must fall on a whole sample.
    if (player.Format()->blockAlign == 2 && bytes % 2 == 1) bytes += 1;
    if (bytes > player.SectionEnd()) bytes = player.SectionEnd();
    player.SetSection(static_cast<uint32_t>(bytes), player.SectionEnd());
}

void SetSectionEnd(WavePlayer& player, uint32_t tenths) {
    uint64_t bytes = TenthsToBytes(player, tenths);
    if (bytes > PlayedFileLength(player)) bytes = PlayedFileLength(player);
    if (bytes < player.SectionStart()) bytes = player.SectionStart();
    player.SetSection(player.SectionStart(), static_cast<uint32_t>(bytes));
}

using SectionSetter = void (*)(WavePlayer&, uint32_t);
using SectionOffset = uint32_t (WavePlayer::*)() const;

void Commit(WavePlayer& player, platform::ControlRef field, SectionSetter set, SectionOffset offset) {
    if (BytesPerSecond(player) == 0) return;
    uint32_t t = 0;
    if (ParseWaveTime(ReadFieldText(field), &t)) set(player, t);
    ShowWaveOffset(player, field, (player.*offset)());
}

// From the time in force, to the tenth: a nudge and its way back meet again.
void Nudge(WavePlayer& player, platform::ControlRef field, SectionSetter set, SectionOffset offset, int tenths) {
    if (!player.RecordingAvailable() || BytesPerSecond(player) == 0) return;
    const int64_t at = int64_t{OffsetTenths(player, (player.*offset)())} + tenths;
    set(player, static_cast<uint32_t>(at < 0 ? 0 : at));
    ShowWaveOffset(player, field, (player.*offset)());
}

}  // namespace

bool ParseWaveTime(std::string_view text, uint32_t* tenths) {
    int a = 0, b = 0, count = 0;
    const int typedTenths = platform::SplitTenths(text);
    if (!platform::ReadTimeTokens(text, &a, &b, &count)) return false;
    // A fraction rounded up past 99:99 stays within what can be typed.
    *tenths = std::min<uint32_t>(static_cast<uint32_t>((count == 1 ? a : a * 60 + b) * 10 + typedTenths), 60399);
    return true;
}

void CommitSectionStart(WavePlayer& player, platform::WindowHandle mainWindow) {
    Commit(player, {mainWindow, ids::kSectionStartField}, SetSectionStart, &WavePlayer::SectionStart);
}

void CommitSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow) {
    Commit(player, {mainWindow, ids::kSectionEndField}, SetSectionEnd, &WavePlayer::SectionEnd);
}

void NudgeSectionStart(WavePlayer& player, platform::WindowHandle mainWindow, int tenths) {
    Nudge(player, {mainWindow, ids::kSectionStartField}, SetSectionStart, &WavePlayer::SectionStart, tenths);
}

void NudgeSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow, int tenths) {
    Nudge(player, {mainWindow, ids::kSectionEndField}, SetSectionEnd, &WavePlayer::SectionEnd, tenths);
}

void ShowWaveSection(const WavePlayer& player, platform::WindowHandle mainWindow) {
    if (!player.RecordingAvailable() || BytesPerSecond(player) == 0) return;
    ShowWaveOffset(player, {mainWindow, ids::kSectionStartField}, player.SectionStart());
    ShowWaveOffset(player, {mainWindow, ids::kSectionEndField}, player.SectionEnd());
}

void ResetWaveSection(WavePlayer& player, platform::WindowHandle mainWindow) {
    if (!player.RecordingAvailable() || BytesPerSecond(player) == 0) return;
    Ui().Enable(mainWindow, ids::kSectionStartField, true);
    Ui().Enable(mainWindow, ids::kSectionEndField, true);
    Ui().Enable(mainWindow, ids::kSectionCycleBox, true);
    ShowFieldTime({mainWindow, ids::kSectionStartField}, 0, 0);
    const uint32_t length = PlayedFileLength(player);
    uint32_t seconds = length / BytesPerSecond(player);
    if (OctaveDown(player)) seconds *= 2;
    ShowFieldTime({mainWindow, ids::kSectionEndField}, seconds / 60, seconds % 60);
    player.SetSection(0, length);
}

}  // namespace wave
