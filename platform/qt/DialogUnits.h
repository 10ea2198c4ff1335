#pragma once
// Dialog units: positions and sizes that scale with the dialog's font, so a
// layout drawn for one font stays right at any resolution and text length.
// One horizontal unit is a quarter of the font's average character width, one
// vertical unit an eighth of its height.

#include <QRect>

class QFont;

namespace keymill::qt {

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// The base units of a font whose 52 letters "A".."Z", "a".."z" are
// `alphabetWidth` pixels wide and whose lines are `height` pixels high. The
// average width is rounded to the nearest pixel, as the classic dialog
// manager does, so layouts match the ones they were drawn for.
[[nodiscard]] DialogBaseUnits BaseUnitsFromMetrics(int alphabetWidth, int height);
[[nodiscard]] DialogBaseUnits BaseUnitsOf(const QFont& font);

// A rectangle in dialog units as pixels. Each edge is converted on its own and
// rounded to nearest, so controls that touch in dialog units touch on screen.
[[nodiscard]] QRect ToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

}  // namespace keymill::qt
