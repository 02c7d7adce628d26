// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/kept_paths.h"

#include <cctype>

namespace shell {

// A line of the file cannot hold a line break: control bytes are kept as
// \xHH and a backslash as two, so every path comes back as it was.
std::string EncodePath(const std::string& path, std::string_view alsoEscaped) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : path) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f || alsoEscaped.find(static_cast<char>(c)) != std::string_view::npos) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A backslash that starts no escape is kept, as a path written before they were.
std::string DecodePath(const std::string& text) {
    auto digit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    auto value = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && digit(text[i + 2]) &&
                   digit(text[i + 3])) {
            out += static_cast<char>(value(text[i + 2]) * 16 + value(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace shell
