#pragma once
// The quality report in words: the window's rows in the user's language, each
// figure beside what a random sequence gives, and the guide lines of the byte
// histogram taken from the analyzer's checks (also drawn by keymill-cli).

#include <string>
#include <vector>

#include "app/Language.h"
#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/QualityReport.h"
#include "platform/Dialog.h"

namespace keymill {

// The counts the analyzer's checks refer to, in the catalogue's language:
// the expected count E, the final check's highest count allowed (lowest +
// 20 sqrt(E)) and the sound card's lowest (E/2) and highest (4E) counts.
[[nodiscard]] std::vector<HistogramGuide> HistogramGuides(const cPADanalyzer& analyzer,
                                                          const C_LANGUAGE& texts);

// A real with `decimals` decimals and the language's decimal mark.
[[nodiscard]] std::string DecimalText(double value, int decimals, const C_LANGUAGE& texts);

// Everything the report window shows.
[[nodiscard]] QualityReportView MakeQualityReportView(const QualityFigures& figures,
                                                      const cPADanalyzer& analyzer,
                                                      const C_LANGUAGE& texts);

}  // namespace keymill
