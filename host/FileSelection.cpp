/*
 * Lets the user pick a source file through the file-open dialog, with filters and a start folder
 * chosen by file mode. Picking the installation's own PAD needs a Yes first. The pick, and the
 * host folder of the target, are shown in the wizard's fields.
 */
#include "host/FileSelection.h"

#include <system_error>

#include "platform/File.h"
#include "platform/Utf8Path.h"

namespace keymill {

using namespace fileselection;

std::vector<FileFilter> SourceFileFilters(int32_t fileMode, const FileSelectionTexts& texts) {
    auto filter = [](const std::string& caption, const std::string& patterns) {
        // The caption carries its patterns, e.g. "Image files (*.bmp;*.jpg;*.png)", and the second
        // part is the filter the dialog applies.
        return FileFilter{caption + " (" + patterns + ")", patterns};
    };
    if (fileMode == kPrepareMultimedia) {
        return {
            filter(texts.multimediaFiles, "*.bmp;*.jpg;*.png;*.mov;*.avi;*.mp4;*.wav;*.mp3;*.m4a"),
            filter(texts.imageFiles, "*.bmp;*.jpg;*.png"),
            filter(texts.videoFiles, "*.mov;*.avi;*.mp4"),
            filter(texts.audioFiles, "*.wav;*.mp3;*.m4a"),
            filter(texts.allFiles, "*.*"),
        };
    }
    // Every mode other than multimedia offers all files first, then WAV files.
    return {
        filter(texts.allFiles, "*.*"),
        filter(texts.audioFiles, "*.wav"),
    };
}

std::filesystem::path FolderWithOneSeparator(const std::filesystem::path& folder) {
    std::filesystem::path::string_type text = folder.native();
    // Only the native separator is removed here; WithoutTrailingSeparators also strips '/'.
    while (!text.empty() && text.back() == std::filesystem::path::preferred_separator) {
        text.pop_back();
    }
    // For example, "/data///" becomes "/data/", while "/" strips to nothing and is returned as its
    // root path.
    if (text.empty()) {
        // Either nothing was given or the folder is the root itself.
        return folder.empty() ? std::filesystem::path() : folder.root_path();
    }
    text += std::filesystem::path::preferred_separator;
    return std::filesystem::path(std::move(text));
}

int32_t BrowseSourceFile(Dialog& dialog, int32_t fileMode, const FileSelectionTexts& texts,
                         const FileSelectionFolders& folders, std::filesystem::path& filePath) {
    FileOpenRequest request;
    request.filters = SourceFileFilters(fileMode, texts);
    // Multimedia starts in the pictures folder and other modes in documents. An empty or missing
    // folder falls back to home.
    std::filesystem::path start =
        fileMode == kPrepareMultimedia ? folders.pictures : folders.documents;
    if (start.empty() || !FolderExists(start)) {
        start = folders.home;
    }
    request.startFolder = FolderWithOneSeparator(start);
    request.mustExist = true;

    std::filesystem::path chosen;
    // Cancelling, or an empty answer, returns 0 before anything is changed.
    if (!dialog.OpenFile(request, chosen) || chosen.empty()) {
        return 0;
    }
    std::error_code ec;
    // equivalent reports false, with the error in ec, when either path cannot be checked, so only
    // the own PAD itself prompts. Any answer but Yes declines it.
    if (!folders.ownPad.empty() && std::filesystem::equivalent(chosen, folders.ownPad, ec) &&
        dialog.ShowMessage(folders.ownPadQuestion, "Keymill",
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        return 0;
    }
    // The path is kept whole: a shortened path would name another file.
    filePath = chosen;
    dialog.SetText(kChosenFileField, Utf8FromPath(filePath));
    dialog.SetText(kFileModeLabel,
                   fileMode == kPrepareMultimedia ? texts.prepareLabel : texts.activateLabel);
    dialog.Show(kFileModeLabel, true);
    return 1;
}

void SetTargetPath(Dialog& dialog, int32_t sizeOption, const std::filesystem::path& hostFolder,
                   std::filesystem::path& targetPath) {
    // Other size options keep the previous target path, but the location field is set in every
    // case.
    if (sizeOption == kVariant1 || sizeOption == kVariant2) {
        targetPath = hostFolder / "PAD";
    }
    dialog.SetText(kLocationField, Utf8FromPath(hostFolder));
}

}  // namespace keymill
