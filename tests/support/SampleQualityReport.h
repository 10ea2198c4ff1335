#pragma once
// A small quality report as the wizard hands it to a window: two rows, a
// histogram with one tall bar, a guide near the bars and one far above them.

#include "platform/Dialog.h"

namespace keymill::test {

inline QualityReportView SampleQualityReport() {
    QualityReportView report;
    report.caption = "Quality report of the new PAD file";
    report.heading = "The new PAD file holds 2,560 bytes.";
    report.figureColumn = "Figure";
    report.valueColumn = "This PAD file";
    report.randomColumn = "Truly random sequence";
    report.rows = {{"Arithmetic mean of the bytes", "127.5000", "close to 127.5"},
                   {"Serial correlation", "undefined (all bytes equal)", "close to 0"}};
    report.counts.fill(10);
    report.counts[7] = 30;
    report.guides = {{10.0, "expected count (E): 10.0", true}, {40.0, "4E: 40.0", false}};
    report.histogramCaption = "Bytes by value";
    report.closeText = "Close";
    return report;
}

}  // namespace keymill::test
