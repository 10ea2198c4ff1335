#pragma once
// The byte histogram as an SVG picture that any browser shows: 256 bars, the
// analyzer's guide lines across them and a title naming the file and its length.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Dialog.h"

namespace keymill::cli {

// `fileName` may hold any bytes: what is not UTF-8 is shown as U+FFFD, so the
// picture stays well-formed XML. Guides above the top of the picture are named
// in the legend with their count instead of being drawn.
[[nodiscard]] std::string HistogramSvg(std::string_view fileName, int64_t length,
                                       const std::array<int64_t, 256>& counts,
                                       std::span<const HistogramGuide> guides);

}  // namespace keymill::cli
