// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mm:ss text that the typed time fields of both panes share: "%02i:%02i"
// shown, at most 5 characters read, the separators ":,. /" interchangeable.
// The CD transport and the wave engine each commit their own pair with it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window_system.h"

namespace platform {

constexpr int kTimeFieldChars = 5;

// Writes "%02i:%02i" into a time field.
void ShowFieldTime(ControlRef field, uint32_t minute, uint32_t second);

// What a commit reads of its field: the typed text, at most 5 characters.
std::string ReadFieldText(ControlRef field, size_t maxChars = kTimeFieldChars);

// Splits a time text into its first two tokens. False for an empty text, one
// with only separators, or any token that is not one or two digits; a third or
// later token must be valid too but is not used. *count is 1 or 2.
bool ReadTimeTokens(std::string_view text, int* first, int* second, int* count);

}  // namespace platform
