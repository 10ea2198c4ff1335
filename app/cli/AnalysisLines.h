#pragma once
// The analyzer's figures and verdicts as the lines scripts read: one
// `name=value` per line, reals with six decimals.

#include <ostream>

#include "keymaterial/PadAnalyzer.h"

namespace keymill::cli {

// Prints, in this order: length, expected, mean, minCount, maxCount,
// meanDelta, meanDeviation, final (CheckFinal) and preliminary
// (CheckPreliminary) of the last analysis.
void PrintAnalysis(const cPADanalyzer& analyzer, std::ostream& out);

}  // namespace keymill::cli
