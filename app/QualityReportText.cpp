/*
 * Turns the analyzer's quality figures into the report window's texts, in the catalogue's current
 * language. Each row pairs a catalogue label, the figure formatted in that language's notation,
 * and the catalogue's text for a random sequence. Reals go through DecimalText, which uses fixed
 * decimals and a comma as the decimal mark in German. Whole numbers go through Grouped for
 * thousands separators. The histogram guides come from the analyzer's expected and lowest counts,
 * and the view then appends each guide's count to its label.
 */
#include "app/QualityReportText.h"

#include <charconv>
#include <cmath>

namespace keymill {

namespace {

namespace msg {
constexpr Msg kCaption = Msg::kReportCaption;
constexpr Msg kHeading = Msg::kReportHeading;
constexpr Msg kFigureColumn = Msg::kReportFigureColumn;
constexpr Msg kValueColumn = Msg::kReportValueColumn;
constexpr Msg kRandomColumn = Msg::kReportRandomColumn;
constexpr Msg kEntropy = Msg::kReportEntropy;
constexpr Msg kEntropyRandom = Msg::kReportEntropyRandom;
constexpr Msg kChiSquare = Msg::kReportChiSquare;
constexpr Msg kChiSquareRandom = Msg::kReportChiSquareRandom;
constexpr Msg kChiSquarePercent = Msg::kReportChiSquarePercent;
constexpr Msg kChiSquarePercentRandom = Msg::kReportChiSquarePercentRandom;
constexpr Msg kMean = Msg::kReportMean;
constexpr Msg kMeanRandom = Msg::kReportMeanRandom;
constexpr Msg kPi = Msg::kReportPi;
constexpr Msg kPiRandom = Msg::kReportPiRandom;
constexpr Msg kPiError = Msg::kReportPiError;
constexpr Msg kSerial = Msg::kReportSerial;
constexpr Msg kSerialRandom = Msg::kReportSerialRandom;
constexpr Msg kUndefined = Msg::kReportUndefined;
constexpr Msg kFips = Msg::kReportFips;
constexpr Msg kFipsRandom = Msg::kReportFipsRandom;
constexpr Msg kMinEntropy = Msg::kReportMinEntropy;
constexpr Msg kMinEntropyRandom = Msg::kReportMinEntropyRandom;
constexpr Msg kBits = Msg::kReportBits;
constexpr Msg kHistogram = Msg::kReportHistogram;
constexpr Msg kExpected = Msg::kReportExpected;
constexpr Msg kFinalHighest = Msg::kReportFinalHighest;
constexpr Msg kSoundLowest = Msg::kReportSoundLowest;
constexpr Msg kSoundHighest = Msg::kReportSoundHighest;
constexpr Msg kClose = Msg::kReportClose;
}  // namespace msg

// Only German gets the German marks; every other language, including languages 2..5, uses the
// English ones.
bool German(const C_LANGUAGE& texts) {
    return texts.Language() == C_LANGUAGE::kGerman;
}

// Digits come from the absolute value and are grouped from the right. A separator goes before
// digit i whenever the digits still to write are a multiple of three. So 1234567 gives "1,234,567"
// in English and "1.234.567" in German, and -1000 gives "-1,000".
std::string Grouped(int64_t value, const C_LANGUAGE& texts) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += German(texts) ? '.' : ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

// Only the decimal point is swapped and no grouping is added. So 1234.5 with 2 decimals gives
// "1234.50" in English and "1234,50" in German.
std::string DecimalText(double value, int decimals, const C_LANGUAGE& texts) {
    char text[64];
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string out(text, static_cast<std::size_t>(result.ptr - text));
    if (German(texts)) {
        for (char& c : out) {
            c = c == '.' ? ',' : c;
        }
    }
    return out;
}

std::vector<HistogramGuide> HistogramGuides(const cPADanalyzer& analyzer, const C_LANGUAGE& texts) {
    // Example: with E = 1000 and a lowest count of 950, the lines lie at 1000, at 950 + 20 × 31.62
    // ≈ 1582.5, at 500 and at 4000. Only the expected line carries true.
    const double e = analyzer.Expected();
    const double lowest = analyzer.MinCount();
    return {
        {e, texts.Text(msg::kExpected) + " (E)", true},
        {lowest + 20.0 * std::sqrt(e), texts.Text(msg::kFinalHighest), false},
        {e / 2.0, texts.Text(msg::kSoundLowest), false},
        {4.0 * e, texts.Text(msg::kSoundHighest), false},
    };
}

QualityReportView MakeQualityReportView(const QualityFigures& f, const cPADanalyzer& analyzer,
                                        const C_LANGUAGE& texts) {
    QualityReportView view;
    view.caption = texts.Text(msg::kCaption);
    // The size is grouped for reading, which FillPlaceholder does not do.
    const std::string heading = texts.Text(msg::kHeading);
    view.heading = heading;
    // Only the first "##" is replaced, and a heading without one is shown unchanged. A length of
    // 1048576 becomes "1.048.576" in German.
    if (const std::size_t at = heading.find("##"); at != std::string::npos) {
        view.heading = heading.substr(0, at) + Grouped(f.length, texts) + heading.substr(at + 2);
    }
    view.figureColumn = texts.Text(msg::kFigureColumn);
    view.valueColumn = texts.Text(msg::kValueColumn);
    view.randomColumn = texts.Text(msg::kRandomColumn);
    // The unit gets a leading space so it reads after the number.
    const std::string bits = " " + texts.Text(msg::kBits);
    // Rows are appended in call order, so the window's row order is exactly the order of the calls
    // below.
    auto row = [&view, &texts](Msg figure, std::string value, Msg random) {
        view.rows.push_back({texts.Text(figure), std::move(value), texts.Text(random)});
    };
    row(msg::kEntropy, DecimalText(f.entropyBitsPerByte, 6, texts) + bits, msg::kEntropyRandom);
    row(msg::kChiSquare, DecimalText(f.chiSquare, 2, texts), msg::kChiSquareRandom);
    row(msg::kChiSquarePercent, DecimalText(f.chiSquarePercent, 2, texts) + " %",
        msg::kChiSquarePercentRandom);
    row(msg::kMean, DecimalText(f.arithmeticMean, 4, texts), msg::kMeanRandom);
    row(msg::kPi,
        DecimalText(f.monteCarloPi, 6, texts) + " (" + texts.Text(msg::kPiError) + " " +
            DecimalText(f.monteCarloErrorPercent, 3, texts) + " %)",
        msg::kPiRandom);
    // An undefined serial correlation, held as NaN, shows the catalogue's undefined text instead
    // of a number.
    row(msg::kSerial,
        std::isnan(f.serialCorrelation) ? texts.Text(msg::kUndefined)
                                        : DecimalText(f.serialCorrelation, 6, texts),
        msg::kSerialRandom);
    // The FIPS 140 row shows failed blocks over all blocks, both grouped.
    row(msg::kFips, Grouped(f.fips140Failed, texts) + " / " + Grouped(f.fips140Blocks, texts),
        msg::kFipsRandom);
    row(msg::kMinEntropy, DecimalText(f.minEntropyBitsPerByte, 4, texts) + bits,
        msg::kMinEntropyRandom);
    view.counts = f.counts;
    view.guides = HistogramGuides(analyzer, texts);
    // The window names each line with its count, in the language's notation.
    for (HistogramGuide& g : view.guides) {
        // Counts keep one decimal, so the example's highest line reads "…: 1582,5" in German.
        g.label += ": " + DecimalText(g.count, 1, texts);
    }
    view.histogramCaption = texts.Text(msg::kHistogram);
    view.closeText = texts.Text(msg::kClose);
    return view;
}

}  // namespace keymill
