#pragma once
// The quality report as a Windows dialog: the heading, the figures in a table
// of three columns (what is measured, this PAD, a random sequence), the byte
// histogram with its guide lines and their legend, and a Close button.

#include <windows.h>

#include <functional>

#include "platform/Dialog.h"

namespace keymill::win32 {

// Control identifiers of the report, for tests that read it.
inline constexpr int kReportHeading = 201;
inline constexpr int kReportTable = 202;  // a list view in report style
inline constexpr int kReportHistogramCaption = 203;
inline constexpr int kReportHistogram = 204;  // drawn by the dialog

// Shows the report owned by `owner` until it is closed. `shown` is called once
// the dialog is on screen.
void RunQualityReportWindow(HWND owner, const QualityReportView& report,
                            const std::function<void(HWND)>& shown);

}  // namespace keymill::win32
