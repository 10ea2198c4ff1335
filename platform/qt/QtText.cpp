/*
 * Converts text and paths between the program's UTF-8 strings and Qt's QString. Also builds
 * file-dialog filters from a caption and semicolon-separated patterns.
 */
#include "platform/qt/QtText.h"

#include <QFile>
#include <QStringList>

namespace keymill::qt {

QString ToQt(std::string_view utf8) {
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // CR LF must be replaced before a lone CR, or "a\r\nb" would become "a\n\nb" with an extra
    // blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

QString PathToQt(const std::filesystem::path& path) {
    return QFile::decodeName(path.native().c_str());
}

std::filesystem::path PathFromQt(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

QString NameFilter(const FileFilter& filter) {
    const QString patterns = ToQt(filter.patterns);
    QString caption = ToQt(filter.caption).trimmed();
    // The patterns in brackets are written anew below, in the dialog's syntax.
    const qsizetype open = caption.lastIndexOf(QStringLiteral(" ("));
    if (open > 0 && caption.endsWith(QLatin1Char(')')) &&
        caption.indexOf(QLatin1Char('*'), open) > 0) {
        caption.truncate(open);
    }
    QStringList list;
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = pattern.trimmed();
        if (p.isEmpty()) {
            continue;
        }
        list << (p == QStringLiteral("*.*") ? QStringLiteral("*") : p);
    }
    // Only blank or empty patterns leave the list empty, and then the filter matches every file.
    if (list.isEmpty()) {
        list << QStringLiteral("*");
    }
    return caption + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
}

}  // namespace keymill::qt
