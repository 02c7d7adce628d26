#pragma once
// The typed mm:ss fields of both panes: "%02i:%02i", at most 5 typed characters,
// the separators ":,. /" interchangeable, committed by Enter only. The CD pair
// belongs to CDPlayer (cd/cd_player.h); the wave pair sets the wave section of
// the WavePlayer.
#include <cstdint>
#include <string_view>

#include "platform/window_system.h"

class WavePlayer;

constexpr int kTimeFieldChars = 5;

// Writes "%02i:%02i" into a time field.
void ShowFieldTime(platform::ControlRef field, uint32_t minute, uint32_t second);

// Splits a time text into its first two tokens. False for an empty text, one
// with only separators, or any token that is not one or two digits; a third or
// later token must be valid too but is not used. *count is 1 or 2.
bool ReadTimeTokens(std::string_view text, int* first, int* second, int* count);

// Whole seconds, 0 to 6039, unlimited otherwise (1:75 is 135 seconds).
bool ParseWaveTime(std::string_view text, uint32_t* seconds);

// Enter in the section start / end field: sets sectionStart / sectionEnd within the played
// file, then rewrites the field with the time in force.
void CommitSectionStart(WavePlayer& player, platform::WindowHandle mainWindow);
void CommitSectionEnd(WavePlayer& player, platform::WindowHandle mainWindow);

// After a finished recording or a change of wave type: enables the wave section
// fields (once a recording exists) and sets the section to the whole played file.
void ResetWaveSection(WavePlayer& player, platform::WindowHandle mainWindow);
