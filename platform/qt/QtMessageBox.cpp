/*
 * Turns a classic MB_… flag word into a prepared QMessageBox, and turns the box's outcome back
 * into an ID… answer. PrepareMessageBox splits the flags into type, icon and default-button fields
 * and sets up the box. The caller then runs the box, and MessageBoxAnswer reads the clicked
 * button. Both sides use EscapeAnswer, so a box closed without a click reports the same answer
 * Escape was bound to.
 */
#include "platform/qt/QtMessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/Dialog.h"
#include "platform/qt/QtText.h"

namespace keymill::qt {
namespace {

using Button = QMessageBox::StandardButton;

// The buttons of a box type, in the order MB_DEFBUTTONn counts them.
std::vector<Button> ButtonsOf(uint32_t type) {
    // Any type not listed here, plain OK included, gives a lone OK button.
    switch (type) {
        case MB_OKCANCEL:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case MB_ABORTRETRYIGNORE:
            return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
        case MB_YESNOCANCEL:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case MB_YESNO:
            return {QMessageBox::Yes, QMessageBox::No};
        case MB_RETRYCANCEL:
            return {QMessageBox::Retry, QMessageBox::Cancel};
        default:
            return {QMessageBox::Ok};
    }
}

QMessageBox::Icon IconOf(uint32_t icon) {
    switch (icon) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A button outside the lists in ButtonsOf maps to IDCANCEL.
int32_t AnswerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

// Picks the first of Cancel, No and Abort that is in the set. A Yes/No box gives No, an
// Abort/Retry/Ignore box gives Abort, and a box with none of them gives OK.
Button EscapeAnswer(QMessageBox::StandardButtons set) {
    for (Button b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort}) {
        if (set.testFlag(b)) {
            return b;
        }
    }
    return QMessageBox::Ok;
}

}  // namespace

void PrepareMessageBox(QMessageBox& box, std::string_view text, std::string_view caption,
                       uint32_t flags) {
    box.setObjectName(QStringLiteral("message_box"));
    box.setWindowTitle(ToQt(caption));
    // Paths and system texts may hold '<' or '&'; they are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQt(text));
    box.setIcon(IconOf(flags & MB_ICONMASK));

    const std::vector<Button> buttons = ButtonsOf(flags & MB_TYPEMASK);
    QMessageBox::StandardButtons set;
    for (Button b : buttons) {
        set |= b;
    }
    box.setStandardButtons(set);
    // The default-button field, shifted down, is a zero-based index into the list from ButtonsOf.
    // An index past the end, such as 2 on a Yes/No box, falls back to the first button.
    std::size_t index = (flags & MB_DEFMASK) >> 8;
    if (index >= buttons.size()) {
        index = 0;
    }
    box.setDefaultButton(buttons[index]);
    // Escape and the close box answer Cancel where there is one, OK on a lone
    // OK, and otherwise the cautious answer (No, Abort), never Yes or Retry.
    box.setEscapeButton(box.button(EscapeAnswer(set)));
    if ((flags & (MB_SYSTEMMODAL | MB_TOPMOST)) != 0) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

int32_t MessageBoxAnswer(const QMessageBox& box) {
    // When no button was clicked, the escape rule supplies the answer, matching what Escape would
    // have pressed.
    if (QAbstractButton* clicked = box.clickedButton()) {
        return AnswerOf(box.standardButton(clicked));
    }
    return AnswerOf(EscapeAnswer(box.standardButtons()));
}

}  // namespace keymill::qt
