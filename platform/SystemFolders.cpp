// The parts of SystemFolders that are the same on every system: where the
// answers come from (injected or the process's own) and the folder spelling.
#include "platform/SystemFolders.h"

#include <utility>

#include "platform/SystemFolderCalls.h"

namespace keymill {

namespace fs = std::filesystem;

fs::path WithOneTrailingSeparator(const fs::path& folder) {
    // '/' separates on every system; Windows also takes its own '\'.
    auto isSeparator = [](fs::path::value_type c) {
        return c == '/' || c == fs::path::preferred_separator;
    };
    fs::path::string_type text = folder.native();
    while (!text.empty() && isSeparator(text.back())) {
        text.pop_back();
    }
    if (text.empty()) {
        // Only the root consisted of separators; an empty answer stays empty.
        return folder.empty() ? fs::path()
                              : fs::path(fs::path::string_type(1, fs::path::preferred_separator));
    }
    text.push_back(fs::path::preferred_separator);
    return fs::path(std::move(text));
}

SystemFolders::SystemFolders() : SystemFolders(SystemFolderSettings{}) {}

SystemFolders::SystemFolders(SystemFolderSettings settings)
    : environment_(settings.environment ? std::move(settings.environment) : ProcessEnvironment()),
      programFolder_(settings.programFolder.empty()
                         ? RunningProgramFolder()
                         : WithOneTrailingSeparator(settings.programFolder)),
      systemLocaleFiles_(settings.systemLocaleFiles.empty()
                             ? DefaultSystemLocaleFiles()
                             : std::move(settings.systemLocaleFiles)) {}

std::optional<std::string> SystemFolders::Env(const std::string& name) const {
    std::optional<std::string> value = environment_(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace keymill
