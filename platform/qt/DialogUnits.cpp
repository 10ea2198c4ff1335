/*
 * Turns font metrics into dialog base units and dialog-unit rectangles into pixel rectangles.
 * BaseUnitsOf measures the 52-letter alphabet and the line height and passes both to
 * BaseUnitsFromMetrics; ToPixels scales each edge by those units with rounded integer division.
 */
#include "platform/qt/DialogUnits.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <cstdint>

namespace keymill::qt {
namespace {

// a * b / c rounded to nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
    const int64_t p = int64_t{a} * b;
    const int64_t q = p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c);
    return static_cast<int>(q);
}

}  // namespace

DialogBaseUnits BaseUnitsFromMetrics(int alphabetWidth, int height) {
    // Width 390 gives 390 / 26 = 15, then (15 + 1) / 2 = 8, so an average width of 7.5 rounds up.
    return DialogBaseUnits{(alphabetWidth / 26 + 1) / 2, height};
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return BaseUnitsFromMetrics(width, metrics.height());
}

QRect ToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    const int left = MulDiv(x, units.x, 4);
    const int top = MulDiv(y, units.y, 8);
    const int right = MulDiv(x + width, units.x, 4);
    const int bottom = MulDiv(y + height, units.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace keymill::qt
