#include "host/FileSelection.h"

#include <gtest/gtest.h>

#include "tests/support/ScriptedDialog.h"

namespace keymill {
namespace {

using test::ScriptedDialog;

const FileSelectionTexts kTexts{"Multimedia files", "Image files", "Video files", "Audio files",
                                "All files", "Activate random number file", "Prepare file"};
const FileSelectionFolders kFolders{"/home/u/Pictures//", "/home/u/Documents"};

TEST(FileSelection, FiltersPerFileMode) {
    const std::vector<FileFilter> multimedia = SourceFileFilters(0, kTexts);
    ASSERT_EQ(multimedia.size(), 5u);
    EXPECT_EQ(multimedia[0].caption,
              "Multimedia files (*.bmp;*.jpg;*.png;*.mov;*.avi;*.mp4;*.wav;*.mp3;*.m4a)");
    EXPECT_EQ(multimedia[0].patterns, "*.bmp;*.jpg;*.png;*.mov;*.avi;*.mp4;*.wav;*.mp3;*.m4a");
    EXPECT_EQ(multimedia[1].caption, "Image files (*.bmp;*.jpg;*.png)");
    EXPECT_EQ(multimedia[2].caption, "Video files (*.mov;*.avi;*.mp4)");
    EXPECT_EQ(multimedia[3].caption, "Audio files (*.wav;*.mp3;*.m4a)");
    EXPECT_EQ(multimedia[4].caption, "All files (*.*)");
    EXPECT_EQ(multimedia[4].patterns, "*.*");

    for (int32_t mode : {1, 7}) {
        const std::vector<FileFilter> random = SourceFileFilters(mode, kTexts);
        ASSERT_EQ(random.size(), 2u);
        EXPECT_EQ(random[0].caption, "All files (*.*)");
        EXPECT_EQ(random[1].caption, "Audio files (*.wav)");
        EXPECT_EQ(random[1].patterns, "*.wav");
    }
}

TEST(FileSelection, FolderWithOneSeparator) {
    EXPECT_EQ(FolderWithOneSeparator("/a/b"), std::filesystem::path("/a/b/"));
    EXPECT_EQ(FolderWithOneSeparator("/a/b///"), std::filesystem::path("/a/b/"));
    EXPECT_EQ(FolderWithOneSeparator(""), std::filesystem::path());
    EXPECT_EQ(FolderWithOneSeparator("/"), std::filesystem::path("/"));
}

TEST(FileSelection, ChosenFileIsShownWithItsMode) {
    ScriptedDialog dialog;
    std::filesystem::path file;
    dialog.fileAnswers.emplace_back("/home/u/Pictures/cat.jpg");
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, kFolders, file), 1);
    EXPECT_EQ(file, "/home/u/Pictures/cat.jpg");
    EXPECT_EQ(dialog.GetText(1205), "/home/u/Pictures/cat.jpg");
    EXPECT_EQ(dialog.GetText(1322), "Prepare file");
    EXPECT_TRUE(dialog.IsVisible(1322));
    ASSERT_EQ(dialog.fileRequests.size(), 1u);
    EXPECT_EQ(dialog.fileRequests[0].startFolder, std::filesystem::path("/home/u/Pictures/"));
    EXPECT_TRUE(dialog.fileRequests[0].mustExist);
    EXPECT_EQ(dialog.fileRequests[0].filters.size(), 5u);

    dialog.fileAnswers.emplace_back("/home/u/Documents/noise.wav");
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, kFolders, file), 1);
    EXPECT_EQ(dialog.GetText(1322), "Activate random number file");
    EXPECT_EQ(dialog.fileRequests[1].startFolder, std::filesystem::path("/home/u/Documents/"));
    EXPECT_EQ(dialog.fileRequests[1].filters.size(), 2u);

    // Cancelled, or nothing picked: the earlier choice stays.
    dialog.fileAnswers.emplace_back(std::nullopt);
    dialog.fileAnswers.emplace_back(std::filesystem::path());
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, kFolders, file), 0);
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, kFolders, file), 0);
    EXPECT_EQ(file, "/home/u/Documents/noise.wav");
    EXPECT_EQ(dialog.GetText(1205), "/home/u/Documents/noise.wav");
    EXPECT_EQ(dialog.GetText(1322), "Activate random number file");

    // Without a documents folder the dialog starts where it likes.
    dialog.fileAnswers.emplace_back(std::nullopt);
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, FileSelectionFolders{}, file), 0);
    EXPECT_TRUE(dialog.fileRequests.back().startFolder.empty());
}

TEST(FileSelection, TargetIsTheHostsPad) {
    ScriptedDialog dialog;
    const std::filesystem::path host = "/home/u/.config/Tessarin/";
    std::filesystem::path target = "/elsewhere/PAD";
    SetTargetPath(dialog, 1203, host, target);
    EXPECT_EQ(target, "/elsewhere/PAD");
    EXPECT_EQ(dialog.GetText(1106), host.string());
    for (int32_t option : {1101, 1102}) {
        target.clear();
        SetTargetPath(dialog, option, host, target);
        EXPECT_EQ(target, "/home/u/.config/Tessarin/PAD");
    }
}

}  // namespace
}  // namespace keymill
