// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/time_field_text.h"

#include <cstdio>

namespace platform {

namespace {
bool IsSeparator(char c) { return c == ':' || c == ',' || c == '.' || c == ' ' || c == '/'; }
}  // namespace

// A tenths of 10, which SplitTenths can return, prints no fraction; carrying it into the second is
// left to the caller.
void ShowFieldTime(ControlRef field, uint32_t minute, uint32_t second, int tenths) {
    char text[32];
    if (tenths > 0 && tenths < 10)
        std::snprintf(text, sizeof text, "%02u:%02u.%d", minute, second, tenths);
    else
        std::snprintf(text, sizeof text, "%02u:%02u", minute, second);
    Ui().SetText(field.window, field.id, text);
}

int SplitTenths(std::string_view& text) {
    const size_t point = text.find_last_of('.');
    if (point == std::string_view::npos || point + 1 >= text.size()) return 0;
    const std::string_view digits = text.substr(point + 1);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    // The head needs a separator after some other character: "0:12" has one, while "12" and ":12"
    // do not, so "12.4" and ":12.4" stay whole.
    const std::string_view head = text.substr(0, point);
    bool separated = false;
    for (size_t i = 1; i < head.size(); ++i)
        if (IsSeparator(head[i]) && !IsSeparator(head[i - 1])) separated = true;
    if (!separated) return 0;
    // Thousandths are enough to round to the tenth, half up.
    int thousandths = 0;
    // Missing digits count as 0 and those past the third are dropped: .45 gives 450 and rounds to
    // 5, .96 gives 960 and rounds to 10.
    for (size_t i = 0; i < 3; ++i) thousandths = thousandths * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    text = head;
    return (thousandths + 50) / 100;
}

std::string ReadFieldText(ControlRef field) {
    std::string text = Ui().GetText(field.window, field.id);
    if (text.size() > kTimeFieldChars) text.resize(kTimeFieldChars);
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
            // A third digit fails at once, so a value stays within 0 to 99; nothing here limits it
            // to 59.
            if (text[i] < '0' || text[i] > '9' || digits == 2) return false;
            value = value * 10 + (text[i] - '0');
        }
        // Later tokens are checked but not kept: "1:02:03" gives 1 and 2 with a count of 2.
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
