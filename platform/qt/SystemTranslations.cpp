#include "platform/qt/SystemTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace keymill::qt {
namespace {

// The one translation of Qt's texts in force; a new language replaces it, so
// two languages never mix.
QPointer<QTranslator>& Installed() {
    static QPointer<QTranslator> installed;
    return installed;
}

void Install(const QLocale& locale) {
    QPointer<QTranslator>& installed = Installed();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // Parented to the application, so it lives at most as long as it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

}  // namespace

void InstallSystemTranslations() {
    Install(QLocale::system());
}

void InstallTranslations(const QLocale& locale) {
    QLocale::setDefault(locale);
    Install(locale);
}

}  // namespace keymill::qt
