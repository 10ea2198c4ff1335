#pragma once
// The small modal window with the quality report of a new PAD: the figures in
// a table beside what a random sequence gives, and the byte histogram with the
// analyzer's guide lines drawn across it.

#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Dialog.h"

namespace keymill::qt {

// The 256 bars and the guide lines; guides far above the bars are named in
// the legend beneath instead of flattening the picture.
class HistogramWidget : public QWidget {
    Q_OBJECT

  public:
    HistogramWidget(const std::array<int64_t, 256>& counts, std::vector<HistogramGuide> guides,
                    QWidget* parent);
    [[nodiscard]] QSize sizeHint() const override;
    // The count at the top of the plot.
    [[nodiscard]] double Top() const { return top_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<int64_t, 256> counts_{};
    std::vector<HistogramGuide> guides_;
    double top_ = 1.0;
};

class QualityReportDialog : public QDialog {
    Q_OBJECT

  public:
    QualityReportDialog(const QualityReportView& report, QWidget* parent);
};

}  // namespace keymill::qt
