#pragma once
// Texts the wizard shows that the message catalogue does not hold, in the
// catalogue's language (German or English).

#include <filesystem>
#include <string>

namespace keymill {

// "Open location" found no program to show the folder with.
[[nodiscard]] std::string FolderNotOpenedText(int language, const std::filesystem::path& folder);

// The file chosen as the source is the installation's own PAD: the file the
// new key material replaces. Asked as a Yes/No question.
[[nodiscard]] std::string OwnPadAsSourceText(int language, const std::filesystem::path& pad);

}  // namespace keymill
