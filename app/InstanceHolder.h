#pragma once
// Who holds the single-instance lock, written into the lock file by the
// holder, so that a second start that cannot raise a window can say what is
// running and for which installation.

#include <filesystem>
#include <string>
#include <string_view>

namespace keymill {

// Front ends as the lock file names them.
inline constexpr std::string_view kWizardFrontEnd = "keymill";
inline constexpr std::string_view kGenerateFrontEnd = "keymill-cli generate";

struct InstanceHolder {
    std::string frontEnd;  // empty when the holder did not say
    std::string folder;    // the program folder it works for

    // Only the wizard has a window to bring to the front.
    [[nodiscard]] bool HasWindow() const { return frontEnd.empty() || frontEnd == kWizardFrontEnd; }
};

// The lock file's text: the front end and the folder, a line each.
[[nodiscard]] std::string InstanceHolderRecord(std::string_view frontEnd,
                                               const std::filesystem::path& folder);
[[nodiscard]] InstanceHolder ParseInstanceHolder(std::string_view record);

// The message of a second start that could not raise a window.
[[nodiscard]] std::string AlreadyRunningText(const InstanceHolder& holder);

}  // namespace keymill
