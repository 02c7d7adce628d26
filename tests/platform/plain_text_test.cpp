// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Titles as tags and sheets may hold them, and the one line shown.
TEST(PlainLine, ShowsATitleAsOnePlainLine) {
    // Some literals are split because a hex escape takes in every hex digit after it: \x9B
    // followed directly by 2J would be read as \x9B2. In the "cut" case a three-byte character
    // lacks its last byte, so its bytes are taken as Latin-1: E2 becomes C3 A2, and 82, a control
    // character there, is dropped.
    const struct {
        std::string raw, shown;
    } cases[] = {
        {"Solo Take", "Solo Take"},
        {"Caf\xC3\xA9 \xF0\x9D\x84\x9E", "Caf\xC3\xA9 \xF0\x9D\x84\x9E"},
        {"line one\nline two\r\n", "line one line two"},
        {"  tab\tand  blanks  ", "tab and blanks"},
        {"bell\a and NUL\x01", "bell and NUL"},
        {"\x1B[31mred\x1B[0m text", "red text"},
        {"\x1B]0;new title\a plain", "plain"},
        {"\x1B]2;also\x1B\\ plain", "plain"},
        {"C1 \xC2\x9B" "2J csi", "C1 csi"},
        {"evil\xE2\x80\xAE" "txt.exe", "eviltxt.exe"},
        {"iso\xE2\x81\xA6late\xE2\x81\xA9", "isolate"},
        {"Latin-1 Caf\xE9", "Latin-1 Caf\xC3\xA9"},
        {"cut \xE2\x82", "cut \xC3\xA2"},
        {"del\x7F", "del"},
        {"[*] kept", "[*] kept"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::PlainLine(c.raw), c.shown) << c.raw;
}

TEST(PlainLine, IsCutBetweenTwoCharacters) {
    const std::string megabyte(1 << 20, 'x');
    EXPECT_EQ(platform::PlainLine(megabyte).size(), platform::kLongestTitle);
    // Two-byte characters: 255 bytes hold 127 of them, not 127 and a half.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(platform::PlainLine(accents).size(), 254u);
    // Five bytes hold two whole accents, 4 bytes. Below, the four-byte character would end at byte
    // 6, so only "ab" stays; a text shorter than the limit gives its own length.
    EXPECT_EQ(platform::Utf8Prefix(accents, 5), 4u);
    EXPECT_EQ(platform::Utf8Prefix("ab\xF0\x9D\x84\x9E", 5), 2u);
    EXPECT_EQ(platform::Utf8Prefix("ab", 5), 2u);
}

}  // namespace
