#pragma once
// The height the byte histogram is drawn to, the same in every picture of it
// (the report windows and the SVG file).

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "platform/Dialog.h"

namespace keymill {

// The count at the top of the plot: it holds every bar and the guides near
// the bars, with a little room above. A guide far above them (more than twice
// the highest bar) would flatten the picture and is only named in the legend.
[[nodiscard]] inline double HistogramScaleTop(const std::array<int64_t, 256>& counts,
                                              std::span<const HistogramGuide> guides) {
    double top = static_cast<double>(*std::max_element(counts.begin(), counts.end()));
    for (const HistogramGuide& g : guides) {
        if (g.expected || g.count <= 2.0 * top) {
            top = std::max(top, g.count);
        }
    }
    return top <= 0.0 ? 1.0 : top * 1.08;
}

}  // namespace keymill
