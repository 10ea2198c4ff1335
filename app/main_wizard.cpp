// keymill: the desktop wizard. Its one option, --program-dir, names the
// Tessarin installation; Qt's standard ones (such as -platform) still work.

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <iostream>

#include "app/KeymillMain.h"
#include "app/WizardArguments.h"
#include "platform/qt/QtDialog.h"
#include "platform/qt/SystemTranslations.h"

int main(int argc, char** argv) {
    // --help and --version answer without a display.
    keymill::WizardArguments arguments =
        keymill::ParseWizardArguments(argc, argv, true, std::cout, std::cerr);
    if (arguments.exitCode) {
        return *arguments.exitCode;
    }
    QApplication application(argc, argv);
    // Qt has taken its own options out of argv; what is left must be ours.
    arguments = keymill::ParseWizardArguments(argc, argv, false, std::cout, std::cerr);
    if (arguments.exitCode) {
        return *arguments.exitCode;
    }
    QApplication::setApplicationName(QStringLiteral("keymill"));
    QGuiApplication::setDesktopFileName(QStringLiteral("keymill"));
    keymill::qt::InstallSystemTranslations();
    keymill::qt::QtDialog dialog;
    // Message boxes shown before the wizard carry the program's icon too.
    QApplication::setWindowIcon(dialog.Window()->windowIcon());
    const int32_t result = keymill::RunKeymill(dialog, keymill::StartUpOptionsFor(arguments));
    return result == keymill::kStartUpRefused || result == keymill::kAnotherInstanceBusy ? 1 : 0;
}
