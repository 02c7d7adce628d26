// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dialog units to pixels: a horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.
class QFont;

namespace platform::qt {

struct DialogBaseUnits {
    int x = 4;  // average character width, pixels
    int y = 8;  // character height, pixels
    int ToPixelsX(int units) const { return Scale(units, x, 4); }
    int ToPixelsY(int units) const { return Scale(units, y, 8); }

private:
    // units * base / divisor, rounded half away from zero
    static int Scale(int units, int base, int divisor) {
        const long long p = static_cast<long long>(units) * base;
        return static_cast<int>(p >= 0 ? (p + divisor / 2) / divisor : -((-p + divisor / 2) / divisor));
    }
};

// The average width is taken over the 52 Latin letters, rounded, as the
// desktops that defined dialog units do.
DialogBaseUnits BaseUnitsOf(const QFont& font);

}  // namespace platform::qt
