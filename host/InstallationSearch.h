#pragma once
// Where Tessarin lies when Keymill was installed on its own (from a package,
// into /usr/bin) rather than beside vel.exe: Tessarin is a Windows program, so
// on Linux it was installed into a Wine prefix. The prefixes looked at are the
// user's own: $WINEPREFIX first, then ~/.wine, and in each the two folders a
// Windows installer puts a 32-bit program into.

#include <filesystem>
#include <vector>

#include "platform/SystemFolders.h"

namespace keymill {

// The program folders (each with one trailing separator) that hold a vel.exe,
// in the order: $WINEPREFIX's "Program Files (x86)/Tessarin", its "Program
// Files/Tessarin", then the same two under ~/.wine. A prefix named twice (a
// $WINEPREFIX that is ~/.wine) counts once; a relative $WINEPREFIX or HOME is
// ignored, as Wine itself refuses one.
[[nodiscard]] std::vector<std::filesystem::path> FindTessarinInWinePrefixes(
    const EnvironmentLookup& environment);

// The prefixes searched, in the same order (for telling the user where Keymill
// looked); each with one trailing separator.
[[nodiscard]] std::vector<std::filesystem::path> WinePrefixesOf(
    const EnvironmentLookup& environment);

}  // namespace keymill
