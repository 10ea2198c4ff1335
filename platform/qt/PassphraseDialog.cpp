#include "platform/qt/PassphraseDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Wipe.h"
#include "platform/qt/QtText.h"

namespace keymill::qt {
namespace {

QLineEdit* MaskedField(const QString& name, int maxLength, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setMaxLength(std::max(1, maxLength));
    // Room for the longest passphrase without scrolling.
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 40);
    return field;
}

// Copies a field's text out and wipes the copies made on the way. Once the
// field is cleared the QString is the buffer's only owner, so the wipe
// reaches the text the field held.
void TakeText(QLineEdit* field, SecretText& out) {
    QString text = field->text();
    field->clear();
    QByteArray utf8 = text.toUtf8();
    // Out of memory leaves the text empty, which no check accepts.
    (void)out.Assign(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    Wipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    Wipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

}  // namespace

PassphraseDialog::PassphraseDialog(const PassphrasePrompt& prompt, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("passphrase_dialog"));
    setWindowTitle(ToQt(prompt.caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* heading = new QLabel(ToQt(prompt.heading), this);
    heading->setObjectName(QStringLiteral("passphrase_heading"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);

    entry_ = MaskedField(QStringLiteral("passphrase_entry"), prompt.maxLength, this);
    confirmation_ = MaskedField(QStringLiteral("passphrase_confirmation"), prompt.maxLength, this);

    auto* form = new QFormLayout;
    form->addRow(ToQt(prompt.entryLabel), entry_);
    form->addRow(ToQt(prompt.confirmLabel), confirmation_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("passphrase_buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    entry_->setFocus();
}

void PassphraseDialog::TakeEntries(SecretText& entry, SecretText& confirmation) {
    TakeText(entry_, entry);
    TakeText(confirmation_, confirmation);
}

}  // namespace keymill::qt
