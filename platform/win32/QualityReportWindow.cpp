/*
 * Shows the quality report as a modal dialog built at run time from an empty template.
 * RunQualityReportWindow fixes the histogram's scale once, sizes the dialog with LayoutFor, and
 * passes Procedure a Context that lives on its own stack while the modal loop runs. On
 * WM_INITDIALOG, Procedure creates the heading, the list-view table, the caption, an owner-drawn
 * histogram and the Close button at the heights LayoutFor gives, and FillTable fits the table's
 * columns. Each WM_DRAWITEM for the histogram control repaints it through DrawHistogram from that
 * same Context, so every repaint uses the same scale.
 */
#include "platform/win32/QualityReportWindow.h"

// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/HistogramScale.h"
#include "platform/win32/DialogTemplate.h"
#include "platform/win32/WideText.h"

namespace keymill::win32 {
namespace {

// Dialog units: the width of the report, one table row, the histogram's plot.
constexpr int kWidthDu = 480;
constexpr int kMarginDu = 7;
constexpr int kRowDu = 10;
constexpr int kPlotDu = 110;
// One legend line per guide goes under the plot, and LayoutFor adds it to the histogram control's
// height.
constexpr int kLegendLineDu = 10;

// Guide pens take these colours by guide index and start over after the fourth, so a fifth guide
// shares the first one's colour.
constexpr std::array<COLORREF, 4> kGuideColours = {RGB(0xd6, 0x27, 0x28), RGB(0x2c, 0xa0, 0x2c),
                                                   RGB(0xff, 0x7f, 0x0e), RGB(0x94, 0x67, 0xbd)};

// The two pointers borrow RunQualityReportWindow's arguments, which outlive the modal dialog that
// reads them.
struct Context {
    const QualityReportView* report = nullptr;
    const std::function<void(HWND)>* shown = nullptr;
    double top = 1.0;  // the count at the top of the plot
};

// Vertical room the layout needs, in dialog units.
struct Layout {
    int tableTop = 0;
    int tableBottom = 0;
    int captionTop = 0;
    int histogramTop = 0;
    int histogramBottom = 0;
    int buttonTop = 0;
    int height = 0;
};

// Each section starts below the one before it. For example, with 3 rows and 2 guides: tableTop 29,
// tableBottom 29 + 10*4 + 6 = 75, captionTop 81, histogramTop 92, histogramBottom 92 + 110 + 20 +
// 4 = 226, buttonTop 232, height 253.
Layout LayoutFor(const QualityReportView& report) {
    Layout l;
    l.tableTop = kMarginDu + 22;
    // The extra row is the table's header line.
    l.tableBottom = l.tableTop + kRowDu * (static_cast<int>(report.rows.size()) + 1) + 6;
    l.captionTop = l.tableBottom + 6;
    l.histogramTop = l.captionTop + 11;
    l.histogramBottom =
        l.histogramTop + kPlotDu + kLegendLineDu * static_cast<int>(report.guides.size()) + 4;
    l.buttonTop = l.histogramBottom + 6;
    l.height = l.buttonTop + 14 + kMarginDu;
    return l;
}

// Inserts the three headed columns and one item per report row with its two subitems, then sets
// the final column widths from the autosized ones and the table's client width.
void FillTable(HWND table, const QualityReportView& report) {
    ::SendMessageW(table, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                   LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
    const std::array<std::wstring, 3> headings = {Wide(report.figureColumn), Wide(report.valueColumn),
                                                  Wide(report.randomColumn)};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        // This is a placeholder width; the loop at the end replaces it.
        column.cx = 50;
        column.iSubItem = c;
        // The heading strings outlive every send, so the pointer stays valid while the list view
        // reads it.
        column.pszText = const_cast<wchar_t*>(headings[static_cast<std::size_t>(c)].c_str());
        ::SendMessageW(table, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c),
                       reinterpret_cast<LPARAM>(&column));
    }
    int row = 0;
    for (const QualityReportView::Row& r : report.rows) {
        const std::array<std::wstring, 3> cells = {Wide(r.figure), Wide(r.value), Wide(r.random)};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        // Rows go in at increasing indexes, so each lands at the end and the report's order is
        // kept.
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(cells[0].c_str());
        ::SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Columns 1 and 2 are subitems of the row just inserted, which LVM_SETITEMTEXTW finds by
        // the index in wParam.
        for (int c = 1; c < 3; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<wchar_t*>(cells[static_cast<std::size_t>(c)].c_str());
            ::SendMessageW(table, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                           reinterpret_cast<LPARAM>(&sub));
        }
        ++row;
    }
    // Each column as wide as its texts; where the three do not fit, the
    // figures' column gives way (a cut text shows whole under the pointer),
    // and room left over goes to the last column.
    RECT area{};
    ::GetClientRect(table, &area);
    const int width = static_cast<int>(area.right - area.left);
    std::array<int, 3> widths{};
    // LVSCW_AUTOSIZE_USEHEADER fits each column to the wider of its heading and its cells; the
    // width it settled on is read back.
    for (int c = 0; c < 3; ++c) {
        ::SendMessageW(table, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c), LVSCW_AUTOSIZE_USEHEADER);
        widths[static_cast<std::size_t>(c)] =
            static_cast<int>(::SendMessageW(table, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
    }
    const int sum = widths[0] + widths[1] + widths[2];
    if (sum > width) {
        // The figures' column shrinks by the overflow but not below a quarter of the table. For
        // example, with a width of 400 and widths 150, 250, 100: 150 - 100 = 50 is raised to 100,
        // leaving the columns 50 wider than the area.
        widths[0] = std::max(width / 4, widths[0] - (sum - width));
    } else {
        // For example, with a width of 600 and a sum of 500, the last column gains 100.
        widths[2] += width - sum;
    }
    for (int c = 0; c < 3; ++c) {
        ::SendMessageW(table, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(c),
                       static_cast<LPARAM>(widths[static_cast<std::size_t>(c)]));
    }
}

// DT_VCENTER takes effect only with DT_SINGLELINE, and DT_NOPREFIX shows an ampersand as itself.
void PutText(HDC dc, const std::wstring& text, RECT box, UINT format) {
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                format | DT_SINGLELINE | DT_NOPREFIX);
}

// Paints the owner-drawn control: white background, the axes with count and byte-value labels, one
// bar per byte value, then each guide's line and legend entry. Every pen and brush it creates is
// deleted before it returns, and the old font and pen are put back.
void DrawHistogram(const DRAWITEMSTRUCT& item, const Context& context) {
    const QualityReportView& report = *context.report;
    HDC dc = item.hDC;
    const RECT area = item.rcItem;
    ::FillRect(dc, &area, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HWND control = item.hwndItem;
    // The dialog's own font is used, so the labels match the other controls.
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(
                                             ::SendMessageW(::GetParent(control), WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int line = static_cast<int>(metrics.tmHeight) + 2;
    SIZE labelSize{};
    ::GetTextExtentPoint32W(dc, L"000,000", 7, &labelSize);
    SIZE lastSize{};
    ::GetTextExtentPoint32W(dc, L"255", 3, &lastSize);
    // The space under the plot holds one legend line per guide, the value-label row and the gaps
    // between them.
    const int legend = line * static_cast<int>(report.guides.size()) + 6;
    struct {
        int left, top, right, bottom;
    } const plot{static_cast<int>(area.left + labelSize.cx) + 8, static_cast<int>(area.top) + 8,
                 static_cast<int>(area.right - lastSize.cx),
                 static_cast<int>(area.bottom) - legend - line - 6};
    // If the control is too small for any plot, only the background is painted.
    if (plot.right <= plot.left || plot.bottom <= plot.top) {
        ::SelectObject(dc, oldFont);
        return;
    }
    const double height = static_cast<double>(plot.bottom - plot.top);
    // Maps a count to a pixel row: 0 gives plot.bottom and context.top gives plot.top. For
    // example, with plot.bottom 300, a height of 200, top 1000 and a count of 500, the row is 300
    // - 100 = 200.
    auto y = [&](double count) {
        return static_cast<int>(std::lround(static_cast<double>(plot.bottom) -
                                            count / context.top * height));
    };

    // Axes and their labels.
    HPEN axisPen = ::CreatePen(PS_SOLID, 1, RGB(0x44, 0x44, 0x44));
    HGDIOBJ oldPen = ::SelectObject(dc, axisPen);
    ::MoveToEx(dc, plot.left, plot.top, nullptr);
    ::LineTo(dc, plot.left, plot.bottom);
    ::LineTo(dc, plot.right, plot.bottom);
    ::SetTextColor(dc, RGB(0x44, 0x44, 0x44));
    for (int k = 0; k <= 4; ++k) {
        // The ticks run from 0 to top/1.08 in quarters. For example, a top of 1080 gives labels 0,
        // 250, 500, 750 and 1000, and the highest label sits below the plot's top edge.
        const double count = context.top / 1.08 * k / 4.0;
        const int at = y(count);
        PutText(dc, std::to_wstring(std::llround(count)),
                 RECT{area.left, at - line / 2, plot.left - 6, at + line / 2},
                 DT_RIGHT | DT_VCENTER);
    }
    const double pitch = static_cast<double>(plot.right - plot.left) / 256.0;
    // Labels go at 0, 64, 128, 192 and 255; the fifth step, 256, is clamped so the last label
    // names the last bar.
    for (int v = 0; v <= 256; v += 64) {
        const int value = std::min(v, 255);
        // The label is centred on its bar, which spans value*pitch to (value+1)*pitch.
        const int centre = plot.left + static_cast<int>((value + 0.5) * pitch);
        PutText(dc, std::to_wstring(value),
                 RECT{centre - 20, plot.bottom + 2, centre + 20, plot.bottom + 2 + line},
                 DT_CENTER | DT_TOP);
    }

    // The bars.
    // Narrow bars stand side by side: gaps of a pixel or less would come
    // and go from bar to bar.
    HBRUSH bar = ::CreateSolidBrush(RGB(0x4a, 0x78, 0xb5));
    // When a value gets under 4 pixels, bars fill their whole slot; wider slots keep 15% as a gap.
    const double barWidth = pitch < 4.0 ? pitch : pitch * 0.85;
    for (int v = 0; v < 256; ++v) {
        const int left = plot.left + static_cast<int>(v * pitch);
        // Each bar is at least one pixel wide even when pitch is below 1, so no value disappears.
        const int right = std::max(left + 1, plot.left + static_cast<int>(v * pitch + barWidth));
        const RECT r{left, y(static_cast<double>(report.counts[static_cast<std::size_t>(v)])), right,
                     plot.bottom};
        ::FillRect(dc, &r, bar);
    }
    ::DeleteObject(bar);

    // The guide lines and the legend that names them; a guide above the
    // picture is named with an arrow.
    int legendY = plot.bottom + line + 6;
    ::SetTextColor(dc, RGB(0, 0, 0));
    for (std::size_t i = 0; i < report.guides.size(); ++i) {
        const HistogramGuide& g = report.guides[i];
        // A guide above the scale's top would fall outside the plot, so it gets only its legend
        // entry.
        const bool drawn = g.count <= context.top;
        // An expected guide gets a solid 2-pixel line and any other guide a dashed 1-pixel one, so
        // the two kinds differ even in the same colour.
        HPEN pen = ::CreatePen(g.expected ? PS_SOLID : PS_DASH, g.expected ? 2 : 1,
                               kGuideColours[i % kGuideColours.size()]);
        ::SelectObject(dc, pen);
        if (drawn) {
            ::MoveToEx(dc, plot.left, y(g.count), nullptr);
            ::LineTo(dc, plot.right, y(g.count));
        }
        ::MoveToEx(dc, plot.left, legendY + line / 2, nullptr);
        ::LineTo(dc, plot.left + 24, legendY + line / 2);
        ::SelectObject(dc, axisPen);
        ::DeleteObject(pen);
        std::wstring text = Wide(g.label);
        if (!drawn) {
            text += L" \u2191";
        }
        // DT_END_ELLIPSIS cuts a label too long for the plot's width.
        PutText(dc, text, RECT{plot.left + 32, legendY, plot.right, legendY + line},
                 DT_LEFT | DT_VCENTER | DT_END_ELLIPSIS);
        legendY += line;
    }
    ::SelectObject(dc, oldPen);
    ::DeleteObject(axisPen);
    ::SelectObject(dc, oldFont);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    Context* context = DialogContext<Context>(dialog, message, l);
    switch (message) {
        case WM_INITDIALOG: {
            const QualityReportView& report = *context->report;
            const Layout layout = LayoutFor(report);
            // Every control shares this right edge, the dialog width less one margin.
            const int right = kWidthDu - kMarginDu;
            ::SetWindowTextW(dialog, Wide(report.caption).c_str());
            MakeDialogControl(dialog, L"STATIC", WithCrLf(Wide(report.heading)), SS_LEFT | SS_NOPREFIX,
                        kReportHeading, {kMarginDu, kMarginDu, right, layout.tableTop - 2});
            HWND table = MakeDialogControl(
                dialog, WC_LISTVIEWW, L"",
                LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | WS_TABSTOP | WS_GROUP,
                kReportTable, {kMarginDu, layout.tableTop, right, layout.tableBottom},
                WS_EX_CLIENTEDGE);
            FillTable(table, report);
            MakeDialogControl(dialog, L"STATIC", Wide(report.histogramCaption), SS_LEFT | SS_NOPREFIX,
                        kReportHistogramCaption,
                        {kMarginDu, layout.captionTop, right, layout.captionTop + 10});
            // With SS_OWNERDRAW, the control is painted through the WM_DRAWITEM case below.
            MakeDialogControl(dialog, L"STATIC", L"", SS_OWNERDRAW, kReportHistogram,
                        {kMarginDu, layout.histogramTop, right, layout.histogramBottom},
                        WS_EX_CLIENTEDGE);
            HWND close = MakeDialogControl(dialog, L"BUTTON", Wide(report.closeText),
                                     BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK,
                                     {right - 60, layout.buttonTop, right, layout.buttonTop + 14});
            return StartWithFocusOn(dialog, close);
        }
        case kDialogShownMessage:
            return TellShown(dialog, context != nullptr ? context->shown : nullptr);
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
            if (context != nullptr && item != nullptr && item->CtlID == kReportHistogram) {
                DrawHistogram(*item, *context);
                return TRUE;
            }
            return FALSE;
        }
        // OK, Esc and the close box all end the dialog the same way, because the result is not
        // used.
        case WM_COMMAND:
            if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
                ::EndDialog(dialog, IDOK);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

// Blocks until the report is closed.
void RunQualityReportWindow(HWND owner, const QualityReportView& report,
                            const std::function<void(HWND)>& shown) {
    Context context;
    context.report = &report;
    context.shown = &shown;
    // The scale is computed once here, before the dialog exists, and every repaint reads it from
    // the Context.
    context.top = HistogramScaleTop(report.counts, report.guides);
    const Layout layout = LayoutFor(report);
    // The template holds no controls; its height in dialog units comes from the same layout
    // Procedure uses to place the controls.
    const std::vector<WORD> dialogTemplate = EmptyDialogTemplate(
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER, 0, kWidthDu,
        static_cast<short>(layout.height), SystemDialogFont());
    (void)::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr),
                                    reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()), owner,
                                    Procedure, reinterpret_cast<LPARAM>(&context));
}

}  // namespace keymill::win32
