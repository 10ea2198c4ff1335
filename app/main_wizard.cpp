// keymill: the desktop wizard. It takes no arguments of its own (Qt's
// standard ones, such as -platform, still work).

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include "app/KeymillMain.h"
#include "platform/qt/QtDialog.h"
#include "platform/qt/SystemTranslations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("keymill"));
    QGuiApplication::setDesktopFileName(QStringLiteral("keymill"));
    keymill::qt::InstallSystemTranslations();
    keymill::qt::QtDialog dialog;
    // Message boxes shown before the wizard carry the program's icon too.
    QApplication::setWindowIcon(dialog.Window()->windowIcon());
    const int32_t result = keymill::RunKeymill(dialog, keymill::StartUpOptions{});
    return result == keymill::kStartUpRefused ? 1 : 0;
}
