/*
 * Draws the byte-value histogram of a quality report and lays out the report's modal dialog around
 * it. HistogramWidget keeps a copy of the 256 counts and the guides and fixes the plot's top count
 * once, at construction. Each paint event then draws bars, axes, guide lines and a legend from
 * that copy. QualityReportDialog stacks a wrapped heading, a three-column table, the histogram
 * caption and widget, and a close button that accepts the dialog.
 */
#include "platform/qt/QualityReportDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/HistogramScale.h"
#include "platform/qt/QtText.h"

namespace keymill::qt {
namespace {

const QColor kGuideColours[] = {QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd)};

// Guides take colours in turn by index, repeating after the last. A guide not marked expected is
// drawn dashed.
QPen GuidePen(std::size_t index, bool expected) {
    QPen pen(kGuideColours[index % std::size(kGuideColours)], 2);
    if (!expected) {
        pen.setStyle(Qt::DashLine);
    }
    return pen;
}

}  // namespace

HistogramWidget::HistogramWidget(const std::array<int64_t, 256>& counts,
                                 std::vector<HistogramGuide> guides, QWidget* parent)
    : QWidget(parent), counts_(counts), guides_(std::move(guides)) {
    setObjectName(QStringLiteral("quality_histogram"));
    top_ = HistogramScaleTop(counts_, guides_);
    setMinimumSize(560, 260);
}

// The preferred height grows by one text line per guide, so the legend gets its room.
QSize HistogramWidget::sizeHint() const {
    const int line = fontMetrics().height() + 2;
    return {640, 240 + line * static_cast<int>(guides_.size())};
}

void HistogramWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = fontMetrics();
    const int line = fm.height() + 2;
    const int legend = line * static_cast<int>(guides_.size()) + 6;
    // The left margin fits a tick label as wide as "000,000" plus a gap.
    const int left = fm.horizontalAdvance(QStringLiteral("000,000")) + 8;
    // Room on the right for the last value's label.
    const int right = fm.horizontalAdvance(QStringLiteral("255"));
    // Room is kept beneath the plot for a line of value labels and for the legend's lines.
    const QRect plot(left, 8, width() - left - right, height() - legend - fm.height() - 18);
    // Maps a count to a pixel row. With top_ at 1000 and a plot 200 high, a count of 500 lands 100
    // pixels above the bottom edge.
    const auto y = [&](double count) { return plot.bottom() - count / top_ * plot.height(); };

    p.setPen(QColor(0x44, 0x44, 0x44));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    for (int k = 0; k <= 4; ++k) {
        // Five ticks run from zero to top_/1.08, so the highest tick label stays below the top
        // edge of the plot.
        const double count = top_ / 1.08 * k / 4.0;
        const QString text = QString::number(std::llround(count));
        p.drawText(QRectF(0, y(count) - line / 2.0, left - 6, line),
                   Qt::AlignRight | Qt::AlignVCenter, text);
    }
    const double pitch = plot.width() / 256.0;
    for (int v = 0; v <= 256; v += 64) {
        // Labels go at 0, 64, 128, 192 and 255, since the last step, 256, is clamped to the last
        // byte value. Each label is centred on its bar in a 40-pixel-wide box.
        const int value = std::min(v, 255);
        p.drawText(QRectF(plot.left() + (value + 0.5) * pitch - 20, plot.bottom() + 2, 40, line),
                   Qt::AlignHCenter | Qt::AlignTop, QString::number(value));
    }

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x78, 0xb5));
    for (int v = 0; v < 256; ++v) {
        const double top = y(static_cast<double>(counts_[static_cast<std::size_t>(v)]));
        // Each bar fills 85% of its slot, leaving a gap, but is never less than one pixel wide on
        // a narrow plot.
        p.drawRect(
            QRectF(plot.left() + v * pitch, top, std::max(1.0, pitch * 0.85), plot.bottom() - top));
    }

    int legendY = plot.bottom() + fm.height() + 10;
    for (std::size_t i = 0; i < guides_.size(); ++i) {
        const HistogramGuide& g = guides_[i];
        // A guide above top_ would lie outside the plot, so it is left out of the picture and only
        // marked with an up arrow in the legend.
        const bool drawn = g.count <= top_;
        p.setPen(GuidePen(i, g.expected));
        if (drawn) {
            p.drawLine(QPointF(plot.left(), y(g.count)), QPointF(plot.right(), y(g.count)));
        }
        // Each legend entry starts with a short sample of the guide's pen.
        p.drawLine(QPointF(plot.left(), legendY + line / 2.0),
                   QPointF(plot.left() + 24, legendY + line / 2.0));
        p.setPen(Qt::black);
        QString text = ToQt(g.label);
        if (!drawn) {
            text += QStringLiteral(" \u2191");  // above the picture
        }
        p.drawText(QRect(plot.left() + 32, legendY, plot.width() - 32, line),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        legendY += line;
    }
}

QualityReportDialog::QualityReportDialog(const QualityReportView& report, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("quality_report"));
    setWindowTitle(ToQt(report.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* heading = new QLabel(ToQt(report.heading), this);
    heading->setObjectName(QStringLiteral("quality_heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);

    auto* table = new QGridLayout;
    table->setHorizontalSpacing(16);
    const QString columns[] = {ToQt(report.figureColumn), ToQt(report.valueColumn),
                               ToQt(report.randomColumn)};
    for (int c = 0; c < 3; ++c) {
        auto* label = new QLabel(columns[c], this);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        table->addWidget(label, 0, c);
    }
    int row = 1;
    for (const QualityReportView::Row& r : report.rows) {
        const QString cells[] = {ToQt(r.figure), ToQt(r.value), ToQt(r.random)};
        for (int c = 0; c < 3; ++c) {
            auto* label = new QLabel(cells[c], this);
            label->setTextFormat(Qt::PlainText);
            // Cells are named by table row, counting from 1 below the header row, and by column,
            // so tests can find them.
            label->setObjectName(QStringLiteral("quality_cell_%1_%2").arg(row).arg(c));
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            table->addWidget(label, row, c);
        }
        ++row;
    }

    auto* caption = new QLabel(ToQt(report.histogramCaption), this);
    caption->setTextFormat(Qt::PlainText);
    auto* histogram = new HistogramWidget(report.counts, report.guides, this);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(ToQt(report.closeText), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("quality_close"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(table);
    layout->addSpacing(8);
    layout->addWidget(caption);
    // Stretch factor 1 gives the histogram all extra height when the dialog grows.
    layout->addWidget(histogram, 1);
    layout->addWidget(buttons);
}

}  // namespace keymill::qt
