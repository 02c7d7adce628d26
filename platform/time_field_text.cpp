// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/time_field_text.h"

#include <cstdio>

namespace platform {

namespace {
bool IsSeparator(char c) { return c == ':' || c == ',' || c == '.' || c == ' ' || c == '/'; }
}  // namespace

void ShowFieldTime(ControlRef field, uint32_t minute, uint32_t second) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u", minute, second);
    Ui().SetText(field.window, field.id, text);
}

std::string ReadFieldText(ControlRef field, size_t maxChars) {
    std::string text = Ui().GetText(field.window, field.id);
    if (text.size() > maxChars) text.resize(maxChars);
    return text;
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

}  // namespace platform
