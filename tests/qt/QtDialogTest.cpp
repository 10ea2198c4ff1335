/*
 * Tests the Qt dialog layer: dialog-unit conversion from font metrics, text and file-filter
 * conversion, message boxes built from MB_ flags, and a QtDialog that builds the wizard from
 * ControlSpec placements. Nested dialogs, menus and desktop calls go through the dialog.seams
 * hooks, so a test can inspect and answer them without a person. The wizard itself runs modally,
 * driven from inside its event loop by RunScript or events.init. Controls are addressed by
 * ControlId, and ids the dialog does not have are ignored.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <chrono>

#include "app/Language.h"
#include "app/WizardLayout.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/QtDialog.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QualityReportDialog.h"
#include "tests/qt/ModalScript.h"
#include "tests/qt/QtPrinters.h"
#include "tests/support/SampleQualityReport.h"
#include "tests/support/TempDir.h"

namespace keymill::test {
namespace {

using qt::QtDialog;
using namespace std::chrono_literals;

// Gives a complete catalogue switched to one language. WizardControls takes the control texts from
// it, so a German catalogue gives German labels.
C_LANGUAGE Catalogue(int language) {
    C_LANGUAGE c;
    c.Prepare(0);
    c.Fill();
    c.Complete();
    c.SetLanguage(language);
    return c;
}

// The wizard's own layout, as the controller builds it.
void BuildWizard(QtDialog& dialog, int language = C_LANGUAGE::kEnglish) {
    // wiz::kWidth and kHeight are in dialog units; the window comes out at 379 by 247 units, as
    // EveryControlOfTheLayoutIsPlacedInDialogUnits checks.
    dialog.SetSize(wiz::kWidth, wiz::kHeight);
    for (const ControlSpec& placement : WizardControls(Catalogue(language), 1, 3)) {
        dialog.AddControl(placement);
    }
}

// --- dialog units ---------------------------------------------------------------

TEST(DialogUnitsTest, BaseUnitsRoundTheAverageLetterWidth) {
    // alphabetWidth is the pixel width of a whole reference alphabet, and x is the average letter
    // width rounded half up. With 52 letters, 312 / 52 = 6 exactly, 324 / 52 = 6.23 gives 6, and
    // 338 / 52 = 6.5 gives 7.
    struct Case {
        int alphabetWidth;
        int height;
        int x;
    };
    const Case cases[] = {
        {312, 13, 6},  // exactly 6 per letter
        {324, 13, 6},  // 6.23
        {338, 16, 7},  // 6.5 rounds up
        {364, 17, 7},  // 7.0
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        const qt::DialogBaseUnits u = qt::BaseUnitsFromMetrics(c.alphabetWidth, c.height);
        EXPECT_EQ(u.x, c.x) << c.alphabetWidth;
        // The vertical unit is the font height unchanged, including the zero case.
        EXPECT_EQ(u.y, c.height);
    }
}

TEST(DialogUnitsTest, RectanglesConvertEdgeByEdge) {
    const qt::DialogBaseUnits classic{6, 13};  // the classic 8-point dialog font at 96 dpi
    // The wizard window, 379 x 247 units.
    EXPECT_EQ(qt::ToPixels(classic, 0, 0, 379, 247), QRect(0, 0, 569, 401));
    // "<< Back" at 235, 223, 65 x 15: left 352.5 -> 353, right 450, top 362.4 -> 362,
    // bottom 386.75 -> 387.
    EXPECT_EQ(qt::ToPixels(classic, 235, 223, 65, 15), QRect(353, 362, 97, 25));
    // Controls that touch in dialog units touch on screen, whatever the rounding.
    for (int x = 0; x < 40; ++x) {
        // Each edge is converted on its own, so the shared edge x + 7 comes out the same pixel for
        // both rectangles. Converting widths instead would open gaps: the Back button above would
        // be 65 × 1.5 = 97.5 wide, whereas edge by edge it is 450 − 353 = 97.
        const QRect a = qt::ToPixels(classic, x, 3, 7, 5);
        const QRect b = qt::ToPixels(classic, x + 7, 3, 9, 5);
        EXPECT_EQ(a.x() + a.width(), b.x()) << x;
    }
}

// --- text -------------------------------------------------------------------------

TEST(QtTextTest, LineBreaksBecomeNewlines) {
    // Only CR directly followed by LF counts as one break, so LF followed by CR is two breaks. The
    // tail c, LF, CR, CR, d gives three newlines.
    EXPECT_EQ(qt::ToQt("a\rb\r\nc\n\r\rd"), QStringLiteral("a\nb\nc\n\n\nd"));
    EXPECT_EQ(qt::ToQt("Gr\xc3\xb6\xc3\x9f"
                       "e"),
              QStringLiteral(u"Größe"));
    EXPECT_EQ(qt::FromQt(QStringLiteral(u"Größe")),
              "Gr\xc3\xb6\xc3\x9f"
              "e");
    const std::filesystem::path p = "/tmp/Bilder \xc3\xa4/x.png";
    // Paths round-trip through QString unchanged, including a non-ASCII folder name.
    EXPECT_EQ(qt::PathFromQt(qt::PathToQt(p)), p);
}

TEST(QtTextTest, FiltersUseTheFileDialogsPatternSyntax) {
    struct Case {
        FileFilter filter;
        const char* expected;
    };
    // Semicolons in the pattern become spaces and *.* becomes *. A description without a pattern
    // gets it appended, while a trailing pattern already present is not doubled, even after other
    // parenthesised text. Blanks and empty entries around the pattern are dropped, and an empty
    // pattern means *.
    const Case cases[] = {
        {{"Multimedia files (*.bmp;*.jpg;*.png)", "*.bmp;*.jpg;*.png"},
         "Multimedia files (*.bmp *.jpg *.png)"},
        {{"All files (*.*)", "*.*"}, "All files (*)"},
        {{"Audio files", "*.wav"}, "Audio files (*.wav)"},
        {{"Audiodateien (*.wav)", " *.wav ; "}, "Audiodateien (*.wav)"},
        {{"Notes (2024) (*.txt)", "*.txt"}, "Notes (2024) (*.txt)"},
        {{"Anything", ""}, "Anything (*)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qt::NameFilter(c.filter), QString::fromUtf8(c.expected)) << c.expected;
    }
}

// --- message boxes -------------------------------------------------------------------

TEST(QtMessageBoxTest, FlagsChooseButtonsIconAndDefault) {
    using B = QMessageBox::StandardButton;
    // onEscape is the answer of a box closed without a button: Cancel or No where there is one,
    // Abort for Abort/Retry/Ignore, otherwise the only button.
    struct Case {
        uint32_t flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        B defaultButton;
        int32_t onEscape;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, B::Ok, QMessageBox::Critical, B::Ok, IDOK},
        {MB_OK | MB_ICONWARNING, B::Ok, QMessageBox::Warning, B::Ok, IDOK},
        // The security question before a PAD file is replaced: No is the default.
        {0x134, B::Yes | B::No, QMessageBox::Warning, B::No, IDNO},
        {MB_YESNO | MB_ICONQUESTION, B::Yes | B::No, QMessageBox::Question, B::Yes, IDNO},
        {MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON2, B::Ok | B::Cancel,
         QMessageBox::Information, B::Cancel, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, B::Yes | B::No | B::Cancel, QMessageBox::NoIcon, B::Cancel,
         IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, B::Abort | B::Retry | B::Ignore, QMessageBox::NoIcon,
         B::Retry, IDABORT},
        {MB_RETRYCANCEL | MB_ICONERROR, B::Retry | B::Cancel, QMessageBox::Critical, B::Retry,
         IDCANCEL},
        // A default beyond the last button falls back to the first.
        {MB_YESNO | MB_DEFBUTTON3, B::Yes | B::No, QMessageBox::NoIcon, B::Yes, IDNO},
        // The start-up failure box: error icon, system-modal.
        {0x1010, B::Ok, QMessageBox::Critical, B::Ok, IDOK},
    };
    for (const Case& c : cases) {
        QMessageBox box;
        qt::PrepareMessageBox(box, "text", "Keymill", c.flags);
        EXPECT_EQ(box.standardButtons(), c.buttons) << std::hex << c.flags;
        EXPECT_EQ(box.icon(), c.icon) << std::hex << c.flags;
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton) << std::hex << c.flags;
        // Unanswered, a box gives what Escape gives.
        EXPECT_EQ(qt::MessageBoxAnswer(box), c.onEscape) << std::hex << c.flags;
        // The box stays above other windows only with the system-modal flag; every other case
        // leaves the hint off.
        EXPECT_EQ((box.windowFlags() & Qt::WindowStaysOnTopHint) != 0,
                  (c.flags & MB_SYSTEMMODAL) != 0);
    }
}

TEST(QtMessageBoxTest, KeysAndClicksGiveTheClassicAnswers) {
    QtDialog dialog;
    // Return presses the default button, Escape the cautious one.
    struct KeyCase {
        uint32_t flags;
        Qt::Key key;
        int32_t answer;
    };
    // Return gives the default button's answer, so Return on the security question is No; Escape
    // gives the same answer an unanswered box gives.
    const KeyCase keys[] = {
        {0x134, Qt::Key_Return, IDNO},           {MB_YESNO, Qt::Key_Return, IDYES},
        {MB_YESNO, Qt::Key_Escape, IDNO},        {MB_OK, Qt::Key_Escape, IDOK},
        {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL}, {MB_RETRYCANCEL, Qt::Key_Return, IDRETRY},
    };
    for (const KeyCase& k : keys) {
        // runChild takes the place of the nested modal loop: it receives the built box, shows it
        // so key events reach it, and returns the result those keys produced.
        dialog.seams.runChild = [&](QDialog& d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            QTest::keyClick(&d, k.key);
            return d.result();
        };
        EXPECT_EQ(dialog.ShowMessage("Replace it?", "Security question", k.flags), k.answer)
            << std::hex << k.flags << " key " << k.key;
    }

    // Every button answers with its own ID… value.
    struct ClickCase {
        uint32_t flags;
        QMessageBox::StandardButton button;
        int32_t answer;
    };
    const ClickCase clicks[] = {
        {MB_OKCANCEL, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Cancel, IDCANCEL},
        {MB_ABORTRETRYIGNORE, QMessageBox::Abort, IDABORT},
        {MB_ABORTRETRYIGNORE, QMessageBox::Retry, IDRETRY},
        {MB_ABORTRETRYIGNORE, QMessageBox::Ignore, IDIGNORE},
        {MB_YESNOCANCEL, QMessageBox::Yes, IDYES},
        {MB_YESNOCANCEL, QMessageBox::No, IDNO},
        {MB_YESNOCANCEL, QMessageBox::Cancel, IDCANCEL},
    };
    for (const ClickCase& c : clicks) {
        QString text;
        QString caption;
        Qt::TextFormat format = Qt::AutoText;
        // The hook reads the box as built before clicking, so text, caption and format can be
        // checked once ShowMessage returns.
        dialog.seams.runChild = [&](QDialog& d) {
            auto& box = dynamic_cast<QMessageBox&>(d);
            text = box.text();
            caption = box.windowTitle();
            format = box.textFormat();
            box.button(c.button)->click();
            return box.result();
        };
        EXPECT_EQ(dialog.ShowMessage("C:\\<PAD>\r\rCan't load file.\r\nSystem error: & more",
                                     "MixingPad()", c.flags),
                  c.answer);
        // CR CR and CR LF become newlines, and the box uses plain text, so < and & appear
        // literally rather than as markup.
        EXPECT_EQ(text, QStringLiteral("C:\\<PAD>\n\nCan't load file.\nSystem error: & more"));
        EXPECT_EQ(caption, QStringLiteral("MixingPad()"));
        EXPECT_EQ(format, Qt::PlainText);
    }
}

// --- controls ------------------------------------------------------------------------------

TEST(QtDialogTest, EveryControlOfTheLayoutIsPlacedInDialogUnits) {
    QtDialog dialog;
    BuildWizard(dialog);
    // Expected sizes are computed from the window's own font, so the test holds for whatever font
    // the platform gives.
    const qt::DialogBaseUnits units = qt::BaseUnitsOf(dialog.Window()->font());
    ASSERT_GT(units.x, 0);
    ASSERT_GT(units.y, 0);
    EXPECT_EQ(dialog.Window()->size(), qt::ToPixels(units, 0, 0, 379, 247).size());
    EXPECT_EQ(dialog.Window()->windowTitle(), QStringLiteral("Keymill"));
    EXPECT_FALSE(dialog.Window()->windowIcon().isNull());

    for (const ControlSpec& placement : WizardControls(Catalogue(C_LANGUAGE::kEnglish), 1, 3)) {
        QWidget* w = dialog.Widget(placement.id);
        ASSERT_NE(w, nullptr) << placement.id;
        // Each widget is named control_<id>, and findChild by that name must find this very
        // widget, so no earlier widget carries the same name.
        EXPECT_EQ(w->objectName(), QStringLiteral("control_%1").arg(placement.id));
        EXPECT_EQ(w, dialog.Window()->findChild<QWidget*>(w->objectName()));
        EXPECT_EQ(w->geometry(), qt::ToPixels(units, placement.x, placement.y, placement.width, placement.height))
            << placement.id;
        EXPECT_EQ(dialog.IsVisible(placement.id), placement.visible) << placement.id;
        EXPECT_TRUE(dialog.IsEnabled(placement.id)) << placement.id;
        // Maps each ControlKind to the Qt class expected for it. Left and right labels are both
        // QLabel; their alignment is checked after the loop.
        const char* kind = "";
        switch (placement.kind) {
            case ControlKind::kLabel:
            case ControlKind::kLabelRight:
                kind = "QLabel";
                break;
            case ControlKind::kGroupBox:
                kind = "QGroupBox";
                break;
            case ControlKind::kOptionButton:
                kind = "QRadioButton";
                break;
            case ControlKind::kReadOnlyEdit:
                kind = "QLineEdit";
                break;
            case ControlKind::kButton:
                kind = "QPushButton";
                break;
            case ControlKind::kDropDownList:
                kind = "QComboBox";
                break;
            case ControlKind::kProgressBar:
                kind = "QProgressBar";
                break;
        }
        EXPECT_TRUE(w->inherits(kind)) << placement.id << " is " << w->metaObject()->className();
        // A drop-down list reports its selected item's text, and nothing is selected yet, so it
        // reads empty whatever text the placement carries.
        EXPECT_EQ(dialog.GetText(placement.id),
                  placement.kind == ControlKind::kDropDownList ? "" : placement.text);
    }
    EXPECT_TRUE(qobject_cast<QLineEdit*>(dialog.Widget(wiz::kLocationField))->isReadOnly());
    EXPECT_EQ(
        qobject_cast<QLabel*>(dialog.Widget(wiz::kInfo2))->alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignRight);
    EXPECT_EQ(
        qobject_cast<QLabel*>(dialog.Widget(wiz::kInfo1))->alignment() & Qt::AlignHorizontal_Mask,
        Qt::AlignLeft);

    // A larger font moves and grows everything with it (on a screen with room
    // for it: a smaller one would have it fitted).
    dialog.seams.availableArea = [] { return QRect(0, 0, 4000, 3000); };
    // The area set just above is larger than the doubled window, so the window is not fitted down
    // to the screen.
    QFont big = dialog.Window()->font();
    big.setPixelSize(2 * QFontInfo(big).pixelSize());
    // Setting the font alone rescales: the window and every control follow the new base units
    // without another call.
    dialog.Window()->setFont(big);
    const qt::DialogBaseUnits bigUnits = qt::BaseUnitsOf(big);
    EXPECT_GT(bigUnits.x, units.x);
    EXPECT_EQ(dialog.Window()->size(), qt::ToPixels(bigUnits, 0, 0, 379, 247).size());
    EXPECT_EQ(dialog.Widget(wiz::kNext)->geometry(), qt::ToPixels(bigUnits, 305, 223, 65, 15));

    // MoveControl takes a position in dialog units and keeps the control's size, 64 by 15 for
    // Browse, converted with the enlarged units.
    dialog.MoveControl(wiz::kBrowse, 10, 20);
    EXPECT_EQ(dialog.Widget(wiz::kBrowse)->geometry(), qt::ToPixels(bigUnits, 10, 20, 64, 15));
}

TEST(QtDialogTest, LabelsGrowIntoFreeSpaceRatherThanClip) {
    QtDialog dialog;
    BuildWizard(dialog, C_LANGUAGE::kGerman);
    const qt::DialogBaseUnits u = dialog.BaseUnits();
    auto* hint = qobject_cast<QLabel*>(dialog.Widget(wiz::kSoundHint));
    // The hint's place as laid out; growing keeps its top left corner and width and changes only
    // the height.
    const QRect laidOut = qt::ToPixels(u, 120, 96, 251, 40);
    const int line = hint->fontMetrics().lineSpacing();
    // Joins 1 to n with CR into n lines; for example, lines(3) is 1, CR, 2, CR, 3.
    auto lines = [](int n) {
        std::string text = "1";
        for (int i = 2; i <= n; ++i) {
            text += "\r" + std::to_string(i);
        }
        return text;
    };
    EXPECT_EQ(hint->geometry(), laidOut);

    // Page 2 with the sound card chosen.
    for (ControlId id :
         {wiz::kVariant1, wiz::kVariant2, wiz::kLocationCaption, wiz::kLocationField}) {
        dialog.Show(id, false);
    }
    dialog.Show(wiz::kSoundHint, true);
    dialog.SetText(wiz::kSoundHint, "short");
    EXPECT_EQ(hint->geometry(), laidOut);

    // Two lines more than fit: the label grows by them, in place.
    const int n = laidOut.height() / line + 2;
    dialog.SetText(wiz::kSoundHint, lines(n));
    QRect grown = laidOut;
    // heightForWidth at the unchanged width is the height the wrapped text needs, and the label
    // takes exactly that.
    grown.setHeight(hint->heightForWidth(laidOut.width()));
    EXPECT_GE(grown.height(), n * line);
    EXPECT_EQ(hint->geometry(), grown);

    // Far too long: it stops at the next shown control below it...
    dialog.SetText(wiz::kSoundHint, lines(60));
    dialog.Show(wiz::kBaudLabel, true);
    // The baud label's top at 157 units lies below the hint's laid-out bottom at 96 + 40 = 136, so
    // a 60-line text is cut there, ending one pixel above it.
    const int baudTop = qt::ToPixels(u, 130, 157, 60, 10).y();
    EXPECT_EQ(hint->geometry().bottom() + 1, baudTop);
    // ...or at the frame of its group box; controls beside it do not count.
    dialog.Show(wiz::kBaudLabel, false);
    dialog.Show(wiz::kSourceHardware, true);  // its text ends left of the label
    const QRect frame = qt::ToPixels(u, 10, 15, 360, 180);
    // With nothing below it, the limit is the group box frame's bottom, 15 + 180 = 195 units down,
    // less u.y / 2 pixels.
    EXPECT_EQ(hint->geometry().bottom() + 1, frame.y() + frame.height() - u.y / 2);
    EXPECT_EQ(hint->geometry().topLeft(), laidOut.topLeft());
    EXPECT_EQ(hint->geometry().width(), laidOut.width());

    // The real German explanation is shown whole.
    dialog.SetText(wiz::kSoundHint, Catalogue(C_LANGUAGE::kGerman).Text(33));
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));

    dialog.Show(wiz::kSoundHint, false);
    // Hidden, the label is back at its laid-out place and size.
    EXPECT_EQ(hint->geometry(), laidOut);
}

TEST(QtDialogTest, StateOfControlsAndUnknownIdentifiers) {
    QtDialog dialog;
    BuildWizard(dialog);

    // kDialogWindow addresses the window itself, so SetText sets the title and GetText reads it
    // back.
    dialog.SetText(kDialogWindow, "Keymill 2");
    EXPECT_EQ(dialog.Window()->windowTitle(), QStringLiteral("Keymill 2"));
    EXPECT_EQ(dialog.GetText(kDialogWindow), "Keymill 2");

    // Labels show CR and CR LF as line breaks and report the text as given.
    dialog.SetText(wiz::kFinalMessage, "Done.\r\nKeep copies\rcarefully!");
    EXPECT_EQ(qobject_cast<QLabel*>(dialog.Widget(wiz::kFinalMessage))->text(),
              QStringLiteral("Done.\nKeep copies\ncarefully!"));
    // GetText returns the text as stored, with its CR and CR LF, not the label's converted
    // newlines.
    EXPECT_EQ(dialog.GetText(wiz::kFinalMessage), "Done.\r\nKeep copies\rcarefully!");
    dialog.SetText(wiz::kHeader, "Method");
    EXPECT_EQ(qobject_cast<QGroupBox*>(dialog.Widget(wiz::kHeader))->title(),
              QStringLiteral("Method"));
    dialog.SetText(wiz::kNext, "OK");
    EXPECT_EQ(qobject_cast<QPushButton*>(dialog.Widget(wiz::kNext))->text(), QStringLiteral("OK"));
    dialog.SetText(wiz::kLocationField, "/home/user/.config/Tessarin/");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Widget(wiz::kLocationField))->text(),
              QStringLiteral("/home/user/.config/Tessarin/"));

    dialog.Show(wiz::kProgress, true);
    EXPECT_TRUE(dialog.IsVisible(wiz::kProgress));
    dialog.Show(wiz::kCancel, false);
    EXPECT_FALSE(dialog.IsVisible(wiz::kCancel));
    dialog.Enable(wiz::kBack, false);
    EXPECT_FALSE(dialog.IsEnabled(wiz::kBack));
    EXPECT_FALSE(dialog.Widget(wiz::kBack)->isEnabled());

    // The progress bar keeps to its range like the classic control.
    auto* bar = qobject_cast<QProgressBar*>(dialog.Widget(wiz::kProgress));
    dialog.SetProgressRange(wiz::kProgress, 0, 100);
    dialog.SetProgress(wiz::kProgress, 42);
    EXPECT_EQ(bar->value(), 42);
    // Values outside the range are clamped to its ends: 150 shows as 100 and -3 as 0.
    dialog.SetProgress(wiz::kProgress, 150);
    EXPECT_EQ(bar->value(), 100);
    dialog.SetProgress(wiz::kProgress, -3);
    EXPECT_EQ(bar->value(), 0);
    // No percentage text is drawn on the bar.
    EXPECT_FALSE(bar->isTextVisible());

    // Identifiers the dialog does not have are ignored and read as empty.
    dialog.SetText(4711, "x");
    dialog.Show(4711, true);
    dialog.SetCheck(4711, true);
    dialog.AddListItem(4711, "x");
    // A list call on a button is ignored, just like a call with an unknown id.
    dialog.AddListItem(wiz::kNext, "not a list");
    EXPECT_EQ(dialog.GetText(4711), "");
    EXPECT_FALSE(dialog.IsVisible(4711));
    EXPECT_FALSE(dialog.IsEnabled(4711));
    EXPECT_FALSE(dialog.IsChecked(4711));
    EXPECT_EQ(dialog.ListCount(4711), 0);
    // An unknown id gives -1, the same value as a list with nothing selected.
    EXPECT_EQ(dialog.SelectedListItem(4711), -1);
    EXPECT_EQ(dialog.Widget(4711), nullptr);
}

TEST(QtDialogTest, OptionButtonsFormOneGroupPerRun) {
    QtDialog dialog;
    BuildWizard(dialog);
    // Page 1's variants and page 2's sources are separate groups, although the
    // sources are interleaved with other controls.
    dialog.SetCheck(wiz::kVariant1, true);
    dialog.SetCheck(wiz::kSourceFile, true);
    // Checking Variant2 unchecks Variant1 but leaves SourceFile alone, because each run of option
    // buttons is its own exclusive group.
    dialog.SetCheck(wiz::kVariant2, true);
    EXPECT_FALSE(dialog.IsChecked(wiz::kVariant1));
    EXPECT_TRUE(dialog.IsChecked(wiz::kVariant2));
    EXPECT_TRUE(dialog.IsChecked(wiz::kSourceFile));
    dialog.SetCheck(wiz::kSourceHardware, true);
    EXPECT_FALSE(dialog.IsChecked(wiz::kSourceFile));
    EXPECT_FALSE(dialog.IsChecked(wiz::kSourceSound));
    EXPECT_TRUE(dialog.IsChecked(wiz::kVariant2));
    // Clearing works even on the checked button of an exclusive group.
    dialog.SetCheck(wiz::kSourceHardware, false);
    EXPECT_FALSE(dialog.IsChecked(wiz::kSourceHardware));
    dialog.SetCheck(wiz::kSourceSound, true);
    EXPECT_TRUE(dialog.IsChecked(wiz::kSourceSound));

    // Clicks by the user check and report; checking by the program does not report.
    RecordingEvents events;
    const int32_t result = RunScript(dialog, events, [&] {
        QWidget* window = dialog.Window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // Nothing is reported yet: the SetCheck calls before RunModal and the showing of the
        // window are not commands.
        EXPECT_TRUE(events.commands.empty());
        QTest::mouseClick(dialog.Widget(wiz::kVariant1), Qt::LeftButton);
        EXPECT_TRUE(dialog.IsChecked(wiz::kVariant1));
        EXPECT_FALSE(dialog.IsChecked(wiz::kVariant2));
        // A click in one group leaves the other group's choice alone.
        EXPECT_TRUE(dialog.IsChecked(wiz::kSourceSound));
        // A disabled button cannot be clicked.
        dialog.Enable(wiz::kVariant2, false);
        QTest::mouseClick(dialog.Widget(wiz::kVariant2), Qt::LeftButton);
        EXPECT_TRUE(dialog.IsChecked(wiz::kVariant1));
        QTest::mouseClick(dialog.Widget(wiz::kNext), Qt::LeftButton);
        // The value passed to End is what RunModal returns, as checked below.
        dialog.End(wiz::kNext);
    });
    EXPECT_EQ(result, wiz::kNext);
    const std::vector<std::pair<ControlId, Notification>> expected = {
        {wiz::kVariant1, Notification::kClicked}, {wiz::kNext, Notification::kClicked}};
    // Only the two real clicks appear; the click on the disabled Variant2 is neither applied nor
    // reported.
    EXPECT_EQ(events.commands, expected);
}

TEST(QtDialogTest, ListsStartUnselectedAndReportOnlyTheUsersChoice) {
    QtDialog dialog;
    BuildWizard(dialog);
    const ControlId baud = wiz::kBaudList;
    for (const char* rate : {"110", "300", "600", "1200"}) {
        dialog.AddListItem(baud, rate);
    }
    EXPECT_EQ(dialog.ListCount(baud), 4);
    EXPECT_EQ(dialog.SelectedListItem(baud), -1);
    EXPECT_EQ(dialog.ListItemText(baud, 3), "1200");
    // Indexes past either end read as empty, and selecting one (7) leaves the list unselected.
    EXPECT_EQ(dialog.ListItemText(baud, 4), "");
    EXPECT_EQ(dialog.ListItemText(baud, -1), "");
    dialog.SelectListItem(baud, 7);
    EXPECT_EQ(dialog.SelectedListItem(baud), -1);
    dialog.SelectListItem(baud, 1);
    EXPECT_EQ(dialog.SelectedListItem(baud), 1);
    // A list's text is the text of its selected item.
    EXPECT_EQ(dialog.GetText(baud), "300");
    // A list that already has a selection keeps it when more items come.
    dialog.AddListItem(baud, "2400");
    EXPECT_EQ(dialog.SelectedListItem(baud), 1);
    dialog.SelectListItem(baud, -1);
    EXPECT_EQ(dialog.SelectedListItem(baud), -1);
    dialog.ClearList(baud);
    EXPECT_EQ(dialog.ListCount(baud), 0);
    EXPECT_EQ(dialog.SelectedListItem(baud), -1);
    for (const char* rate : {"9600", "19200", "38400"}) {
        dialog.AddListItem(baud, rate);
    }
    // Item 0 is selected before the run, then init selects 1 without a report, so one Down key
    // lands on 2.
    dialog.SelectListItem(baud, 0);

    RecordingEvents events;
    events.init = [&] {
        dialog.Show(baud, true);
        dialog.SelectListItem(baud, 1);  // silent
    };
    RunScript(dialog, events, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.Window()));
        auto* list = qobject_cast<QComboBox*>(dialog.Widget(baud));
        list->setFocus();
        // This keyboard change is the only selection report, as the expected list below shows.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(dialog.SelectedListItem(baud), 2);
        dialog.End(0);
    });
    const std::vector<std::pair<ControlId, Notification>> expected = {
        {baud, Notification::kSelectionChanged}};
    EXPECT_EQ(events.commands, expected);
}

// --- running --------------------------------------------------------------------------------

TEST(QtDialogTest, TimersFireOnceAndCanBeKilledOrRestarted) {
    QtDialog dialog;
    BuildWizard(dialog);
    RecordingEvents events;
    events.init = [&] {
        // Timer 7 is killed before it fires and never appears, and 8 fires once. Setting
        // kGenerationTimer a second time replaces the 20 ms shot, so it too fires just once.
        dialog.SetTimer(7, 1ms);
        dialog.KillTimer(7);
        dialog.SetTimer(8, 1ms);
        dialog.SetTimer(wiz::kGenerationTimer, 20ms);
        dialog.SetTimer(wiz::kGenerationTimer, 40ms);  // restarts, fires once
    };
    events.timer = [&](int32_t id) {
        if (id == wiz::kGenerationTimer) {
            // Let any stray second shot arrive before ending.
            dialog.SetTimer(9, 60ms);
        }
        if (id == 9) {
            dialog.End(1303);
        }
    };
    EXPECT_EQ(dialog.RunModal(events), 1303);
    // Fire order: 8 after 1 ms, the generation timer after 40 ms, then 9, set from its handler, 60
    // ms later. A repeating timer would appear twice.
    const std::vector<int32_t> expected = {8, wiz::kGenerationTimer, 9};
    EXPECT_EQ(events.timers, expected);
    // After End the window is hidden again.
    EXPECT_FALSE(dialog.Window()->isVisible());
}

TEST(QtDialogTest, PumpDeliversPendingEventsInsideALongStep) {
    QtDialog dialog;
    BuildWizard(dialog);
    RecordingEvents events;
    bool cancelSeen = false;
    int pumps = 0;
    events.command = [&](ControlId id, Notification) {
        if (id == wiz::kCancel) {
            cancelSeen = true;
            return;
        }
        if (id != wiz::kNext) {
            return;
        }
        // A long step on the dialog thread: only Pump lets the Cancel click in.
        QTimer::singleShot(0,
                           [&] { QTest::mouseClick(dialog.Widget(wiz::kCancel), Qt::LeftButton); });
        // The 20-second deadline keeps a broken Pump from hanging the test; normally the loop
        // stops as soon as the Cancel click has been handled.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!cancelSeen && std::chrono::steady_clock::now() < deadline) {
            // Pump delivers queued events, including the single-shot that clicks Cancel, while
            // this command handler is still on the stack.
            dialog.Pump();
            ++pumps;
        }
        // End from inside the nested handler still makes RunModal return kCancel once the handler
        // returns.
        dialog.End(wiz::kCancel);
    };
    const int32_t result = RunScript(dialog, events, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.Window()));
        QTest::mouseClick(dialog.Widget(wiz::kNext), Qt::LeftButton);
    });
    EXPECT_TRUE(cancelSeen);
    EXPECT_GE(pumps, 1);
    EXPECT_EQ(result, wiz::kCancel);
}

TEST(QtDialogTest, CloseBoxAndEscapeLeaveTheDecisionToTheOwner) {
    QtDialog dialog;
    BuildWizard(dialog);
    RecordingEvents events;
    const int32_t result = RunScript(dialog, events, [&] {
        QWidget* window = dialog.Window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // close() only asks: the request is counted and the window stays shown. Escape afterwards
        // is swallowed without even a command.
        window->close();
        EXPECT_EQ(events.closeRequests, 1);
        EXPECT_TRUE(window->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(events.commands.empty());
        dialog.End(wiz::kCancel);
    });
    EXPECT_EQ(result, wiz::kCancel);

    // Ending while starting up never shows the window.
    events.init = [&] { dialog.End(5); };
    EXPECT_EQ(dialog.RunModal(events), 5);
}

TEST(QtDialogTest, BackgroundCheckRunsOnlyWhileTheWizardIsShown) {
    constexpr int kEvery = 20;
    QtDialog dialog;
    BuildWizard(dialog);
    dialog.SetBackgroundCheckInterval(std::chrono::milliseconds(kEvery));
    int checks = 0;
    dialog.SetBackgroundCheck([&] {
        // The second check ends the modal run, so exactly two checks happen inside it.
        if (++checks == 2) {
            dialog.End(0);
        }
    });
    // Three intervals pass before RunModal, and no check runs while the wizard is not shown.
    QTest::qWait(3 * kEvery);
    EXPECT_EQ(checks, 0);
    RecordingEvents events;
    EXPECT_EQ(dialog.RunModal(events), 0);
    EXPECT_EQ(checks, 2);
    // None run after the run either, within another three intervals.
    QTest::qWait(3 * kEvery);
    EXPECT_EQ(checks, 2);
}

TEST(QtDialogTest, BringToFrontRestoresAMinimisedWizard) {
    QtDialog dialog;
    BuildWizard(dialog);
    dialog.BringToFront();  // not shown yet: stays hidden
    EXPECT_FALSE(dialog.Window()->isVisible());
    RecordingEvents events;
    RunScript(dialog, events, [&] {
        QWidget* window = dialog.Window();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->showMinimized();
        EXPECT_TRUE(window->isMinimized());
        // Called on a shown, minimised window, it restores the window and keeps it visible.
        dialog.BringToFront();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        dialog.End(0);
    });
}

TEST(QtDialogTest, WaitCursorDoesNotStackAndStepsAsideForQuestions) {
    QtDialog dialog;
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    dialog.SetWaitCursor(true);
    // A second true pushes no second override: the single false below clears the cursor
    // completely.
    dialog.SetWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Qt::CursorShape duringBox = Qt::WaitCursor;
    // The message box sees the arrow cursor while it runs, and the wait cursor is back once it
    // returns.
    dialog.seams.runChild = [&](QDialog&) {
        duringBox = QApplication::overrideCursor()->shape();
        return 0;
    };
    (void)dialog.ShowMessage("Busy", "Keymill", MB_OK);
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    dialog.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // An extra false with nothing to undo leaves no override behind.
    dialog.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- menus, files, folders, passphrases --------------------------------------------------------

TEST(QtDialogTest, PopupMenuReturnsTheChosenCommand) {
    QtDialog dialog;
    // An item with id 0 becomes a separator; every other item becomes an action named menu_<id>.
    const MenuItem items[] = {
        {3001, "Prepare multimedia file"}, {0, ""}, {3002, "Activate random number file"}};
    QStringList seen;
    dialog.seams.runMenu = [&](QMenu& menu) -> QAction* {
        seen.clear();
        for (QAction* a : menu.actions()) {
            seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        // Returning the action named menu_3002 is how the hook plays the user choosing that item.
        return menu.findChild<QAction*>(QStringLiteral("menu_3002"));
    };
    EXPECT_EQ(dialog.PopupMenu(items), 3002);
    EXPECT_EQ(seen, QStringList({QStringLiteral("Prepare multimedia file"), QStringLiteral("-"),
                                 QStringLiteral("Activate random number file")}));
    dialog.seams.runMenu = [](QMenu&) -> QAction* { return nullptr; };
    // A dismissed menu, with no action, gives 0.
    EXPECT_EQ(dialog.PopupMenu(items), 0);
}

TEST(QtDialogTest, FileOpenDialogGetsFiltersAndStartFolder) {
    TempDir dir;
    const std::filesystem::path picked = dir / "noise.wav";
    WriteText(picked, "x");
    QtDialog dialog;
    FileOpenRequest request;
    request.filters = {{"All files (*.*)", "*.*"}, {"Audio files (*.wav)", "*.wav"}};
    // The start folder has a trailing slash, yet the dialog must open on the folder itself.
    request.startFolder = dir.path().string() + "/";
    QStringList filters;
    QString folder;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    dialog.seams.runChild = [&](QDialog& d) {
        auto& files = dynamic_cast<QFileDialog&>(d);
        filters = files.nameFilters();
        folder = files.directory().absolutePath();
        mode = files.fileMode();
        // Selecting the file and returning Accepted plays the user's choice, which OpenFile then
        // writes into chosen.
        files.selectFile(qt::PathToQt(picked));
        return static_cast<int>(QDialog::Accepted);
    };
    std::filesystem::path chosen = "/previous";
    ASSERT_TRUE(dialog.OpenFile(request, chosen));
    EXPECT_EQ(chosen, picked);
    EXPECT_EQ(filters, QStringList({QStringLiteral("All files (*)"),
                                    QStringLiteral("Audio files (*.wav)")}));
    EXPECT_EQ(folder, qt::PathToQt(dir.path()));
    // Only an existing file may be chosen for opening.
    EXPECT_EQ(mode, QFileDialog::ExistingFile);

    // Cancelled: the earlier choice stays.
    dialog.seams.runChild = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    chosen = "/previous";
    EXPECT_FALSE(dialog.OpenFile(request, chosen));
    EXPECT_EQ(chosen, "/previous");
}

TEST(QtDialogTest, OpenFolderHandsAFileUrlToTheDesktop) {
    TempDir dir;
    QtDialog dialog;
    std::vector<QUrl> opened;
    // starts is what the openUrl seam reports; false plays a desktop that fails to open the
    // folder.
    bool starts = true;
    dialog.seams.openUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return starts;
    };
    EXPECT_EQ(dialog.OpenFolder(dir.path().string() + "/"), err::kOk);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    // Compared after lexically_normal, so a difference only in the trailing separator does not
    // count.
    EXPECT_EQ(std::filesystem::path(opened[0].toLocalFile().toStdString()).lexically_normal(),
              (dir.path() / "").lexically_normal());
    starts = false;
    // An existing folder the desktop refuses gives kPathFileAccess. A missing folder gives
    // kPathNotFound without the seam being called, as the count of 2 shows.
    EXPECT_EQ(dialog.OpenFolder(dir.path()), err::kPathFileAccess);
    EXPECT_EQ(dialog.OpenFolder(dir / "missing"), err::kPathNotFound);
    EXPECT_EQ(opened.size(), 2u);
}

TEST(QtDialogTest, PassphrasePromptIsMaskedAndLimited) {
    QtDialog dialog;
    // The last field, 64, is the length the counter measures against.
    PassphrasePrompt prompt{"Keymill", "Enter the first passphrase of the new PAD file.",
                            "Passphrase:", "Confirmation:", 64};
    QLineEdit* entryField = nullptr;
    dialog.seams.runChild = [&](QDialog& d) {
        auto* heading = d.findChild<QLabel*>(QStringLiteral("passphrase_heading"));
        EXPECT_EQ(heading->text(),
                  QStringLiteral("Enter the first passphrase of the new PAD file."));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Keymill"));
        entryField = d.findChild<QLineEdit*>(QStringLiteral("passphrase_entry"));
        auto* confirm = d.findChild<QLineEdit*>(QStringLiteral("passphrase_confirmation"));
        for (QLineEdit* field : {entryField, confirm}) {
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            // Not cut at the limit: a longer entry is refused with the program's message.
            EXPECT_GT(field->maxLength(), 64);
        }
        // The limit is seen while typing: the count against it, red past it.
        auto* count = d.findChild<QLabel*>(QStringLiteral("passphrase_count"));
        EXPECT_NE(count, nullptr);
        if (count == nullptr) {
            return 0;
        }
        EXPECT_EQ(count->text(), QStringLiteral("0 / 64"));
        const QColor normal = count->palette().color(QPalette::WindowText);
        // At exactly 64 characters the count keeps its normal colour; it turns red only past the
        // limit.
        QTest::keyClicks(entryField, QString(64, QLatin1Char('a')));
        EXPECT_EQ(count->text(), QStringLiteral("64 / 64"));
        EXPECT_EQ(count->palette().color(QPalette::WindowText), normal);
        QTest::keyClicks(entryField, QString(6, QLatin1Char('a')));
        // The field accepts all 70 characters; the excess is only flagged.
        EXPECT_EQ(entryField->text().size(), 70);
        EXPECT_EQ(count->text(), QStringLiteral("70 / 64"));
        EXPECT_EQ(count->palette().color(QPalette::WindowText), QColor(Qt::red));
        entryField->setText(QStringLiteral(u"Grüße 1"));
        confirm->setText(QStringLiteral(u"Grüße 2"));
        d.accept();
        return d.result();
    };
    SecretText entry;
    SecretText confirmation;
    ASSERT_TRUE(dialog.AskPassphrase(prompt, entry, confirmation));
    // Both fields come back as UTF-8 in their SecretText.
    EXPECT_EQ(entry.View(),
              "Gr\xc3\xbc\xc3\x9f"
              "e 1");
    EXPECT_EQ(confirmation.View(),
              "Gr\xc3\xbc\xc3\x9f"
              "e 2");

    dialog.seams.runChild = [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("passphrase_entry"))
            ->setText(QStringLiteral("typed"));
        d.reject();
        return d.result();
    };
    // Cancelled: text typed before the reject is not copied, and entry keeps its earlier value.
    ASSERT_EQ(entry.Assign("unchanged"), err::kOk);
    EXPECT_FALSE(dialog.AskPassphrase(prompt, entry, confirmation));
    EXPECT_EQ(entry.View(), "unchanged");
}

TEST(QtDialogTest, QualityReportShowsTheRowsAndTheHistogram) {
    QtDialog dialog;
    const QualityReportView report = SampleQualityReport();
    bool shown = false;
    dialog.seams.runChild = [&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.objectName(), QStringLiteral("quality_report"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Quality report of the new PAD file"));
        // Each cell label is found by its object name; the sample puts the undefined-value text in
        // this one.
        auto* cell = d.findChild<QLabel*>(QStringLiteral("quality_cell_2_1"));
        EXPECT_NE(cell, nullptr);
        if (cell != nullptr) {
            EXPECT_EQ(cell->text(), QStringLiteral("undefined (all bytes equal)"));
        }
        auto* histogram = d.findChild<qt::HistogramWidget*>(QStringLiteral("quality_histogram"));
        EXPECT_NE(histogram, nullptr);
        if (histogram != nullptr) {
            // The tallest bar (30) and the guides within twice of it (40) set the scale.
            EXPECT_DOUBLE_EQ(histogram->Top(), 40.0 * 1.08);
            // Rendering the histogram off-screen must produce an image.
            EXPECT_FALSE(histogram->grab().isNull());
        }
        auto* close = d.findChild<QPushButton*>(QStringLiteral("quality_close"));
        EXPECT_NE(close, nullptr);
        if (close != nullptr) {
            EXPECT_EQ(close->text(), QStringLiteral("Close"));
            // Clicking Close ends the report, so ShowQualityReport returns.
            close->click();
        }
        return d.result();
    };
    dialog.ShowQualityReport(report);
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace keymill::test
