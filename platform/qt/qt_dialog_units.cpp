// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace platform::qt {

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    // Dividing by 26 gives twice the average of the 52 letters; adding 1 and halving rounds it. A
    // total of 338 gives 13, then 7.
    units.x = (letters / 26 + 1) / 2;
    units.y = fm.height();
    if (units.x < 1) units.x = 1;
    if (units.y < 1) units.y = 1;
    return units;
}

}  // namespace platform::qt
