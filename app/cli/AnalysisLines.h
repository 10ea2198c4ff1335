#pragma once
// The analyzer's figures and verdicts as the lines scripts read: one
// `name=value` per line, reals with six decimals.

#include <ostream>

#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/QualityReport.h"

namespace keymill::cli {

// Prints, in this order: length, expected, mean, minCount, maxCount,
// meanDelta, meanDeviation, final (CheckFinal) and preliminary
// (CheckPreliminary) of the last analysis.
void PrintAnalysis(const cPADanalyzer& analyzer, std::ostream& out);

// Prints the quality report: entropyBitsPerByte, chiSquare, chiSquarePercent,
// arithmeticMean, monteCarloPi, monteCarloErrorPercent, serialCorrelation
// ("undefined" when all bytes are equal), fips140Blocks, fips140Failed and
// minEntropyBitsPerByte. Reals carry at least six significant digits (and at
// least six decimals), without an exponent.
void PrintQualityReport(const QualityFigures& figures, std::ostream& out);

}  // namespace keymill::cli
