#pragma once
// keymill-cli version-info FILE: the version record of an executable as the
// host check sees it, one "Name=value" per line.

#include <ostream>
#include <string>

namespace keymill::cli {

// Prints every translation of the record ("Translation=0407 04e4"), the keys
// of its string tables ("StringTable=040704E4"), the non-empty string values of the translation in use, and the numeric file and
// product versions ("FixedFileVersion=2.4.0.0"). Without `language` the
// translation is chosen as start-up does (the first one, German when that
// leaves the description empty); with it (four hexadecimal digits such as
// "0407"), that language's table. Returns 0, or 1 with a message on `err` for
// a bad language, or a file that cannot be read, is no executable or carries
// no version record.
int RunVersionInfo(const std::string& file, const std::string& language, std::ostream& out,
                   std::ostream& err);

}  // namespace keymill::cli
