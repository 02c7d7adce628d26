// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names that come from outside (tags, cue sheets, CD-TEXT, file names) made
// fit to show in one line: UTF-8 throughout, no control characters, terminal
// escape sequences or bidirectional overrides, and a bounded length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The longest title kept, in bytes.
constexpr size_t kLongestTitle = 255;

// `text` as one plain line: a byte that is not UTF-8 is read as Latin-1 (as
// old tags are written), line breaks and tabs become blanks, blanks at the
// ends go, and the whole is cut to `maxBytes` between two characters.
std::string PlainLine(std::string_view text, size_t maxBytes = kLongestTitle);

// Appends code point `c` in UTF-8.
void AppendUtf8(uint32_t c, std::string& out);

// The length of the longest start of UTF-8 `text` that is at most
// `maxBytes` long and ends between two characters.
size_t Utf8Prefix(std::string_view text, size_t maxBytes);

}  // namespace platform
