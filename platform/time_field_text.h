// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mm:ss text that the typed time fields of both panes share: "%02i:%02i"
// shown ("%02i:%02i.%i" for a time with tenths), at most 7 characters read,
// the separators ":,. /" interchangeable. The CD transport and the wave engine
// each commit their own pair with it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace platform {

constexpr int kTimeFieldChars = 7;  // "mm:ss.t"

// Writes "%02i:%02i" into a time field, or "%02i:%02i.%i" when tenths is 1 to 9.
void ShowFieldTime(ControlRef field, uint32_t minute, uint32_t second, int tenths = 0);

// What a commit reads of its field: the typed text, at most 7 characters.
std::string ReadFieldText(ControlRef field);

// Takes the fraction of a second off a time text and returns it rounded to
// tenths (0 to 10; 10 is the next whole second): a last '.' and the digits
// after it, after a text that already separates two numbers, as in "0:12.4"
// or "0:12.45". Any other text is left whole and has none, so a plain "m:ss",
// and "ss.t" (which has always meant m.ss), keep their meaning.
int SplitTenths(std::string_view& text);

// Splits a time text into its first two tokens. False for an empty text, one
// with only separators, or any token that is not one or two digits; a third or
// later token must be valid too but is not used. *count is 1 or 2.
bool ReadTimeTokens(std::string_view text, int* first, int* second, int* count);

}  // namespace platform
