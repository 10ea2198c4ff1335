#pragma once
// Text between the program (UTF-8, CR or CR LF as line breaks, paths as
// std::filesystem::path) and Qt (QString, LF as line break).

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Dialog.h"

namespace keymill::qt {

// UTF-8 to QString; CR LF and a lone CR become LF.
[[nodiscard]] QString ToQt(std::string_view utf8);
[[nodiscard]] std::string FromQt(const QString& text);

[[nodiscard]] QString PathToQt(const std::filesystem::path& path);
[[nodiscard]] std::filesystem::path PathFromQt(const QString& path);

// A filter as the file dialog expects it: "Caption (*.a *.b)". Patterns are
// separated by blanks there, not semicolons, and "*.*" becomes "*" so that
// files without an extension are offered too. Patterns already in brackets
// at the end of the caption are replaced, not repeated.
[[nodiscard]] QString NameFilter(const FileFilter& filter);

}  // namespace keymill::qt
