#pragma once
// Qt's own texts (the Yes and No of message boxes, the file dialog) in the
// system's user-interface language, as the system's own dialogs would be.

namespace keymill::qt {

// Loads Qt's translation for the system's UI languages, when one is installed,
// and keeps it for the rest of the run. Needs a QCoreApplication.
void InstallSystemTranslations();

}  // namespace keymill::qt
