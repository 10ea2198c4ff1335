#pragma once
// What each system supplies to the parts of SystemFolders that are the same
// everywhere (SystemFolders.cpp). Only platform/ uses this.

#include <filesystem>
#include <vector>

namespace keymill {

// The folder of the running executable with one trailing separator; empty
// when the system does not say.
[[nodiscard]] std::filesystem::path RunningProgramFolder();

// The files that name the system's default locale where the settings name
// none, first readable one wins; empty where the system answers by a call.
[[nodiscard]] std::vector<std::filesystem::path> DefaultSystemLocaleFiles();

}  // namespace keymill
