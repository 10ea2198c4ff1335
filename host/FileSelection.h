#pragma once
// Which files a generation reads and writes: the source file the user picks
// with the file-open dialog, and the PAD file the new key material goes to.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Dialog.h"

namespace keymill {

namespace fileselection {
// File modes of the file source.
inline constexpr int32_t kPrepareMultimedia = 0;
inline constexpr int32_t kActivateRandomNumbers = 1;
// The wizard's controls these operations fill.
inline constexpr ControlId kChosenFileField = 1205;
inline constexpr ControlId kFileModeLabel = 1322;
inline constexpr ControlId kLocationField = 1106;
// Size options: the wizard's control identifiers of the two variants.
inline constexpr int32_t kVariant1 = 1101;
inline constexpr int32_t kVariant2 = 1102;
}  // namespace fileselection

// The captions the file-open dialog and the file-mode label show, in the
// user's language.
struct FileSelectionTexts {
    std::string multimediaFiles;  // "Multimedia files"
    std::string imageFiles;       // "Image files"
    std::string videoFiles;       // "Video files"
    std::string audioFiles;       // "Audio files"
    std::string allFiles;         // "All files"
    std::string activateLabel;    // "Activate random number file"
    std::string prepareLabel;     // "Prepare file"
};

// Where the file-open dialog starts: the pictures folder for multimedia
// files, the documents folder for random-number files; the home folder when
// that folder is not there, so the dialog never opens wherever the program
// happened to be started.
struct FileSelectionFolders {
    std::filesystem::path pictures;
    std::filesystem::path documents;
    std::filesystem::path home;
    // The installation's own PAD: chosen as a source, the user is asked first.
    std::filesystem::path ownPad;
    // The question asked then (Yes/No, default No).
    std::string ownPadQuestion;
};

// The filters offered for a file mode (0: multimedia; any other: random numbers).
[[nodiscard]] std::vector<FileFilter> SourceFileFilters(int32_t fileMode,
                                                        const FileSelectionTexts& texts);

// A folder with exactly one trailing separator; an empty one stays empty.
[[nodiscard]] std::filesystem::path FolderWithOneSeparator(const std::filesystem::path& folder);

// Lets the user pick the source file. 1 when a file was chosen: `filePath`
// holds it, the file field shows it and the file-mode label names the mode and
// is shown. 0 when the dialog was cancelled, or the user declined to use the
// installation's own PAD: nothing changes.
[[nodiscard]] int32_t BrowseSourceFile(Dialog& dialog, int32_t fileMode,
                                       const FileSelectionTexts& texts,
                                       const FileSelectionFolders& folders,
                                       std::filesystem::path& filePath);

// The PAD file a generation writes for a size option: the host's PAD file for
// either variant (another option leaves `targetPath` alone). The location
// field shows the host folder in every case.
void SetTargetPath(Dialog& dialog, int32_t sizeOption, const std::filesystem::path& hostFolder,
                   std::filesystem::path& targetPath);

}  // namespace keymill
