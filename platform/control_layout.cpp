// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/control_layout.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

int32_t Scale(int32_t v, int from, int to) {
    if (from <= 0 || to <= from) return v;
    // Half the divisor rounds to nearest: 5 scaled from 300 to 450 is (2250 + 150) / 300 = 8. The
    // product is 64-bit so that it cannot overflow.
    return static_cast<int32_t>((static_cast<int64_t>(v) * to + from / 2) / from);
}

}  // namespace

Rect GrowRect(const Rect& r, int templateW, int templateH, int clientW, int clientH) {
    return Rect{Scale(r.left, templateW, clientW), Scale(r.top, templateH, clientH),
                Scale(r.right, templateW, clientW), Scale(r.bottom, templateH, clientH)};
}

int LampSide(int buttonHeight, int templateButtonHeight) {
    constexpr int kPicture = 16;
    if (templateButtonHeight <= 0) return kPicture;
    // Integer division keeps whole multiples: 50 against 20 gives 2, so 32 pixels.
    return kPicture * std::max(1, buttonHeight / templateButtonHeight);
}

}  // namespace platform
