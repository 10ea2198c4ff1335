#include "app/cli/AnalysisLines.h"

#include <charconv>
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

}  // namespace keymill::cli
