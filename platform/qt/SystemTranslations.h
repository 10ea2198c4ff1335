#pragma once
// Qt's own texts (the Yes and No of message boxes, the file dialog) in the
// language the program speaks: the system's at first, the one Keymill chose
// (its settings may override the system) once that is known.

class QLocale;

namespace keymill::qt {

// Loads Qt's translation for the system's UI languages, when one is installed,
// and keeps it for the rest of the run. Needs a QCoreApplication.
void InstallSystemTranslations();

// Replaces the translation installed before by Qt's one for `locale` (none
// for English) and makes `locale` the default for number and date texts.
void InstallTranslations(const QLocale& locale);

}  // namespace keymill::qt
