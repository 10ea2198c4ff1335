/*
 * Builds an SVG document as one string: a title, two axes with count and byte-value marks, one bar
 * per byte value, and a horizontal line plus a legend entry for each guide. Every vertical
 * position goes through the lambda y, which maps a count of 0 to the plot's bottom edge and the
 * value from HistogramScaleTop to its top edge. Outside text, meaning the file name and the guide
 * labels, passes through Escaped, which uses Utf8Length to keep valid UTF-8 and replace everything
 * else. Counts shown as text use Grouped for thousands separators and Number for fixed decimals.
 */
#include "app/cli/HistogramSvg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/HistogramScale.h"

namespace keymill::cli {

namespace {

// 90 px of left margin, 1024 px of bars and 46 px on the right.
constexpr int kWidth = 1160;
constexpr int kLeft = 90;
constexpr int kTop = 80;
constexpr int kPlotHeight = 360;
constexpr int kBarPitch = 4;  // 256 bars over 1024 px
// Baseline of the bars, 440 px from the top; a count of 0 lands here.
constexpr int kBottom = kTop + kPlotHeight;
// Guides take these colours in order by index, so a fifth guide reuses the first colour.
constexpr const char* kGuideColours[] = {"#d62728", "#2ca02c", "#ff7f0e", "#9467bd"};

std::string Number(double value, int decimals) {
    char text[64];
    // Fixed notation rounded to `decimals` places, for example 123.456 with 1 becomes "123.5".
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, static_cast<std::size_t>(r.ptr - text));
}

// Length of the valid UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t Utf8Length(std::string_view s, std::size_t at) {
    const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(at);
    if (c < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    unsigned lowest = 0;
    // Lead bytes 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + n > s.size()) {
        return 0;
    }
    // Keeps the payload bits of the lead byte, masking with 0x1F, 0x0F or 0x07 for n of 2, 3 or 4.
    // For C3 A9 this gives 0x03 and then (0x03 << 6) | 0x29 = 0xE9.
    unsigned code = c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + k) & 0x3Fu);
    }
    // Rejects overlong forms (below `lowest`), values past U+10FFFF and UTF-16 surrogates.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// Text for XML character data and attribute values.
std::string Escaped(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8Length(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Newline and carriage return are replaced as well; only tab passes. A bad byte advances
        // by one, so each one becomes its own U+FFFD.
        if (n == 0 || (n == 1 && c < 0x20 && c != '\t')) {
            out += "\xEF\xBF\xBD";  // U+FFFD: XML has no place for these bytes
            i += 1;
            continue;
        }
        // A multi-byte lead is at least 0x80, so it never matches these cases and all n bytes go
        // out through the default.
        switch (s[i]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string Grouped(int64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each position with a multiple of 3 digits left, but not directly
        // after a minus sign. "-123456" becomes "-123,456".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string HistogramSvg(std::string_view fileName, int64_t length,
                         const std::array<int64_t, 256>& counts,
                         std::span<const HistogramGuide> guides) {
    const double top = HistogramScaleTop(counts, guides);
    const auto y = [top](double count) { return kBottom - count / top * kPlotHeight; };
    const int legendLines = static_cast<int>(guides.size()) + 1;
    // With two guides, height is 440 + 60 + 66 = 566. The last legend line is at 546.
    const int height = kBottom + 60 + 22 * legendLines;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
           " " + std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    const std::string title =
        "Byte histogram of " + Escaped(fileName) + " (" + Grouped(length) + " bytes)";
    svg += "<title>" + title + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + std::to_string(kWidth / 2) +
           "\" y=\"36\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" + title +
           "</text>\n";

    // Axes with five count marks and a mark every 32 byte values.
    svg += "<g stroke=\"#444\" stroke-width=\"1\">\n";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kBottom) +
           "\" x2=\"" + std::to_string(kLeft + 256 * kBarPitch) + "\" y2=\"" +
           std::to_string(kBottom) + "\"/>\n";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" +
           std::to_string(kLeft) + "\" y2=\"" + std::to_string(kBottom) + "\"/>\n";
    svg += "</g>\n<g font-size=\"12\" fill=\"#444\">\n";
    for (int k = 0; k <= 4; ++k) {
        // The five marks run from 0 to top / 1.08 in quarter steps. The +4 lowers each label so it
        // sits centred on its mark.
        const double count = top / 1.08 * k / 4.0;
        svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + Number(y(count) + 4, 1) +
               "\" text-anchor=\"end\">" + Grouped(std::llround(count)) + "</text>\n";
    }
    // This gives nine marks at 0, 32, …, 256. The last one is clamped to 255, so its label sits
    // under the final bar at x = 90 + 255.5 × 4 = 1112.
    for (int v = 0; v <= 256; v += 32) {
        const int value = std::min(v, 255);
        svg += "<text x=\"" + Number(kLeft + (value + 0.5) * kBarPitch, 1) + "\" y=\"" +
               std::to_string(kBottom + 18) + "\" text-anchor=\"middle\">" + std::to_string(value) +
               "</text>\n";
    }
    svg += "<text x=\"" + std::to_string(kLeft + 128 * kBarPitch) + "\" y=\"" +
           std::to_string(kBottom + 38) + "\" text-anchor=\"middle\">byte value</text>\n";
    svg += "<text transform=\"translate(20 " + std::to_string(kTop + kPlotHeight / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">count</text>\n";
    svg += "</g>\n";

    // The bars.
    svg += "<g fill=\"#4a78b5\">\n";
    for (int v = 0; v < 256; ++v) {
        const double count = static_cast<double>(counts[static_cast<std::size_t>(v)]);
        const double top_y = y(count);
        // Each bar is 3.4 px wide, which leaves a 0.6 px gap within the 4 px pitch. The nested
        // title shows the exact count as a tooltip.
        svg += "<rect x=\"" + std::to_string(kLeft + v * kBarPitch) + "\" y=\"" + Number(top_y, 2) +
               "\" width=\"3.4\" height=\"" + Number(kBottom - top_y, 2) + "\"><title>" +
               std::to_string(v) + ": " + Grouped(static_cast<int64_t>(count)) +
               "</title></rect>\n";
    }
    svg += "</g>\n";

    // Guides and the legend beneath.
    int legendY = kBottom + 62;
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(legendY) +
           "\">Bars: how often each byte value occurs. Lines: the counts the analyzer's "
           "checks refer to.</text>\n";
    for (std::size_t i = 0; i < guides.size(); ++i) {
        const HistogramGuide& g = guides[i];
        const char* colour = kGuideColours[i % std::size(kGuideColours)];
        // A guide above the scale top gets no line across the plot. Its legend entry still
        // appears, marked as above the picture.
        const bool drawn = g.count <= top;
        legendY += 22;
        if (drawn) {
            svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
                   std::to_string(kLeft + 256 * kBarPitch) + "\" y1=\"" + Number(y(g.count), 2) +
                   "\" y2=\"" + Number(y(g.count), 2) + "\" stroke=\"" + colour +
                   "\" stroke-width=\"2\"" + (g.expected ? "" : " stroke-dasharray=\"8 4\"") +
                   "/>\n";
        }
        // The legend sample is drawn 4 px above the text baseline, so it lines up with the label
        // beside it. Expected guides are solid and the others are dashed.
        svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" + std::to_string(kLeft + 30) +
               "\" y1=\"" + std::to_string(legendY - 4) + "\" y2=\"" + std::to_string(legendY - 4) +
               "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
               (g.expected ? "" : " stroke-dasharray=\"8 4\"") + "/>\n";
        svg += "<text x=\"" + std::to_string(kLeft + 40) + "\" y=\"" + std::to_string(legendY) +
               "\">" + Escaped(g.label) + ": " + Number(g.count, 1) +
               (drawn ? "" : " (above the picture)") + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace keymill::cli
