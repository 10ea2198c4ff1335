#include "platform/qt/PassphraseDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/Wipe.h"
#include "platform/qt/QtText.h"

namespace keymill::qt {
namespace {

// The fields take more than the limit: a longer passphrase typed or pasted
// is refused with the program's message rather than cut short unseen.
QLineEdit* MaskedField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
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

    entry_ = MaskedField(QStringLiteral("passphrase_entry"), this);
    confirmation_ = MaskedField(QStringLiteral("passphrase_confirmation"), this);

    // Characters typed against the limit, in red past it: the limit is seen
    // while typing, not only when OK refuses the entry.
    auto* count = new QLabel(this);
    count->setObjectName(QStringLiteral("passphrase_count"));
    count->setAlignment(Qt::AlignRight);
    const int limit = std::max(1, prompt.maxLength);
    const QPalette normal = count->palette();
    auto update = [this, count, limit, normal] {
        const auto typed = std::max(entry_->text().size(), confirmation_->text().size());
        count->setText(QStringLiteral("%1 / %2").arg(typed).arg(limit));
        QPalette palette = normal;
        if (typed > limit) {
            palette.setColor(QPalette::WindowText, Qt::red);
        }
        count->setPalette(palette);
    };
    connect(entry_, &QLineEdit::textChanged, this, update);
    connect(confirmation_, &QLineEdit::textChanged, this, update);
    update();

    auto* form = new QFormLayout;
    form->addRow(ToQt(prompt.entryLabel), entry_);
    form->addRow(ToQt(prompt.confirmLabel), confirmation_);
    form->addRow(QString(), count);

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
