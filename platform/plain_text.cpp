// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/plain_text.h"

#include <cstdint>

namespace platform {

namespace {

// The code point at `at` and its length; a byte that starts no valid
// sequence is one Latin-1 character.
uint32_t Decode(std::string_view text, size_t at, size_t* length) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    *length = 1;
    size_t extra = 0;
    if (lead >= 0xC2 && lead < 0xE0) extra = 1;
    else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
    else if (lead >= 0xF0 && lead < 0xF5) extra = 3;
    if (extra == 0 || at + extra >= text.size()) return lead;
    uint32_t code = lead & (0x3F >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return lead;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return lead;
    *length = extra + 1;
    return code;
}

// Marks that turn the text's direction, which could make a title read
// backwards or hide what follows it.
bool TurnsDirection(uint32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

// Past a terminal escape sequence that starts at `at` (an ESC, or C1's CSI
// and OSC): CSI runs to a byte from @ to ~, OSC and the like to BEL or ESC \.
size_t SkipEscape(std::string_view text, size_t at, uint32_t introducer) {
    size_t i = at;
    if (introducer == 0x1B) {
        if (i >= text.size()) return i;
        const char kind = text[i++];
        if (kind == '[') introducer = 0x9B;
        else if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') introducer = 0x9D;
        else return i;  // ESC and one character
    }
    if (introducer == 0x9B) {
        while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
        return i < text.size() ? i + 1 : i;
    }
    while (i < text.size() && text[i] != '\a' && !(text[i] == 0x1B && i + 1 < text.size() && text[i + 1] == '\\')) ++i;
    if (i < text.size()) i += text[i] == '\a' ? 1 : 2;
    return i;
}

}  // namespace

void AppendUtf8(uint32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t Utf8Prefix(std::string_view text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        size_t length;
        Decode(text, at, &length);
        if (at + length > maxBytes) break;
        at += length;
    }
    return at;
}

std::string PlainLine(std::string_view text, size_t maxBytes) {
    std::string out;
    bool blank = false;  // a blank is owed before the next character
    for (size_t at = 0; at < text.size();) {
        size_t length;
        const uint32_t c = Decode(text, at, &length);
        at += length;
        if (c == 0x1B || c == 0x9B || c == 0x9D || c == 0x90) {
            at = SkipEscape(text, at, c == 0x90 ? 0x9D : c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
            blank = !out.empty();
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || TurnsDirection(c)) continue;
        std::string character;
        AppendUtf8(c, character);
        if (out.size() + (blank ? 1 : 0) + character.size() > maxBytes) break;
        if (blank) out += ' ';
        blank = false;
        out += character;
    }
    return out;
}

}  // namespace platform
