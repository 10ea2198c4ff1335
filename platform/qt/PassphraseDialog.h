#pragma once
// The small modal window that asks for a new passphrase twice, masked.

#include <QDialog>
#include <string>

#include "platform/Dialog.h"

class QLineEdit;

namespace keymill::qt {

class PassphraseDialog : public QDialog {
    Q_OBJECT

public:
    PassphraseDialog(const PassphrasePrompt& prompt, QWidget* parent);

    // Moves the two entries out as UTF-8 and clears the fields, so the
    // dialog's own copies do not outlive the answer.
    void TakeEntries(SecretText& entry, SecretText& confirmation);

private:
    QLineEdit* entry_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
};

}  // namespace keymill::qt
