/*
 * Writes the analyzer's figures and the quality report as name=value lines for scripts. Reals go
 * through std::to_chars in fixed notation, which ignores any locale and never uses an exponent;
 * counts and verdicts go straight to the stream.
 */
#include "app/cli/AnalysisLines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace keymill::cli {

namespace {

// Six decimals with a '.' whatever the locale of the stream or the process.
void PrintReal(std::ostream& out, std::string_view name, double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    out << name << '=' << std::string_view(text, static_cast<std::size_t>(result.ptr - text))
        << '\n';
}

// At least six significant digits and six decimals, never an exponent; values
// below 1e-14 keep twenty decimals (a chi-square tail can be that small).
void PrintSignificant(std::ostream& out, std::string_view name, double value) {
    int decimals = 6;
    // Zero, infinities and NaN skip the logarithm, which is not finite for them, and keep six
    // decimals.
    if (value != 0.0 && std::isfinite(value)) {
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // magnitude is the power of ten of the leading digit, so 5 - magnitude decimals leave six
        // significant digits. For example, 0.000123 has magnitude -4 and gets 9 decimals,
        // 0.000123000; 255.0 gets 3, which the clamp raises to 6; 1e-18 would need 23 and is cut
        // to 20.
        decimals = std::clamp(5 - magnitude, 6, 20);
    }
    char text[128];
    auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out << name << '=' << std::string_view(text, static_cast<std::size_t>(result.ptr - text))
        << '\n';
}

}  // namespace

void PrintAnalysis(const cPADanalyzer& analyzer, std::ostream& out) {
    out << "length=" << analyzer.Length() << '\n';
    out << "expected=" << analyzer.Expected() << '\n';
    PrintReal(out, "mean", analyzer.Mean());
    out << "minCount=" << analyzer.MinCount() << '\n';
    out << "maxCount=" << analyzer.MaxCount() << '\n';
    PrintReal(out, "meanDelta", analyzer.MeanDelta());
    PrintReal(out, "meanDeviation", analyzer.MeanDeviation());
    out << "final=" << analyzer.CheckFinal() << '\n';
    out << "preliminary=" << analyzer.CheckPreliminary() << '\n';
}

void PrintQualityReport(const QualityFigures& f, std::ostream& out) {
    PrintSignificant(out, "entropyBitsPerByte", f.entropyBitsPerByte);
    PrintSignificant(out, "chiSquare", f.chiSquare);
    PrintSignificant(out, "chiSquarePercent", f.chiSquarePercent);
    PrintSignificant(out, "arithmeticMean", f.arithmeticMean);
    PrintSignificant(out, "monteCarloPi", f.monteCarloPi);
    PrintSignificant(out, "monteCarloErrorPercent", f.monteCarloErrorPercent);
    // An undefined correlation is written as a word, not as the nan that to_chars would give.
    if (std::isnan(f.serialCorrelation)) {
        out << "serialCorrelation=undefined\n";
    } else {
        PrintSignificant(out, "serialCorrelation", f.serialCorrelation);
    }
    out << "fips140Blocks=" << f.fips140Blocks << '\n';
    out << "fips140Failed=" << f.fips140Failed << '\n';
    PrintSignificant(out, "minEntropyBitsPerByte", f.minEntropyBitsPerByte);
}

}  // namespace keymill::cli
