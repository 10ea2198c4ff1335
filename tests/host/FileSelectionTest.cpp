/*
 * Checks the source-file helpers against a ScriptedDialog, which answers file requests and message
 * boxes from queues and records each request, box, control text and visibility. SourceFileFilters
 * builds the filter list for a file mode. BrowseSourceFile picks a start folder from
 * FileSelectionFolders, asks a Yes/No question before taking the installation's own PAD, and
 * changes the chosen file and two controls only when a file is actually picked. SetTargetPath sets
 * the target from the host folder for some options.
 */
#include <gtest/gtest.h>

#include "host/FileSelection.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::ScriptedDialog;

// The order matters: four category captions and "All files", then the two texts the mode control
// shows.
const FileSelectionTexts kTexts{"Multimedia files", "Image files", "Video files",
                                "Audio files",      "All files",   "Activate random number file",
                                "Prepare file"};

TEST(FileSelection, FiltersPerFileMode) {
    const std::vector<FileFilter> multimedia = SourceFileFilters(0, kTexts);
    ASSERT_EQ(multimedia.size(), 5u);
    // Each caption is the text followed by its patterns in parentheses.
    EXPECT_EQ(multimedia[0].caption,
              "Multimedia files (*.bmp;*.jpg;*.png;*.mov;*.avi;*.mp4;*.wav;*.mp3;*.m4a)");
    EXPECT_EQ(multimedia[0].patterns, "*.bmp;*.jpg;*.png;*.mov;*.avi;*.mp4;*.wav;*.mp3;*.m4a");
    EXPECT_EQ(multimedia[1].caption, "Image files (*.bmp;*.jpg;*.png)");
    EXPECT_EQ(multimedia[2].caption, "Video files (*.mov;*.avi;*.mp4)");
    EXPECT_EQ(multimedia[3].caption, "Audio files (*.wav;*.mp3;*.m4a)");
    EXPECT_EQ(multimedia[4].caption, "All files (*.*)");
    EXPECT_EQ(multimedia[4].patterns, "*.*");

    // Modes 1 and 7 both get the two-filter list, with "All files" first; mode 0 gets the five
    // multimedia filters.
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
    // The folders exist: the dialog starts in them.
    test::TempDir root;
    for (const char* name : {"Pictures", "Documents"}) {
        std::filesystem::create_directories(root.path() / "home/u" / name);
    }
    const std::filesystem::path home = root.path() / "home/u";
    // The fields are the mode-0 folder, the mode-1 folder, home, the installation's PAD and its
    // question. The doubled separator on Pictures is reduced to one in the request.
    const FileSelectionFolders folders{home / "Pictures//", home / "Documents", home, {}, {}};
    ScriptedDialog dialog;
    std::filesystem::path file;
    // Scripted answers need not exist on disk; they are taken as given.
    dialog.fileAnswers.emplace_back("/home/u/Pictures/cat.jpg");
    // 1 means a file was taken.
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, folders, file), 1);
    EXPECT_EQ(file, "/home/u/Pictures/cat.jpg");
    EXPECT_EQ(dialog.GetText(1205), "/home/u/Pictures/cat.jpg");
    EXPECT_EQ(dialog.GetText(1322), "Prepare file");
    EXPECT_TRUE(dialog.IsVisible(1322));
    ASSERT_EQ(dialog.fileRequests.size(), 1u);
    EXPECT_EQ(dialog.fileRequests[0].startFolder, home / "Pictures/");
    EXPECT_TRUE(dialog.fileRequests[0].mustExist);
    EXPECT_EQ(dialog.fileRequests[0].filters.size(), 5u);

    dialog.fileAnswers.emplace_back("/home/u/Documents/noise.wav");
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, folders, file), 1);
    EXPECT_EQ(dialog.GetText(1322), "Activate random number file");
    EXPECT_EQ(dialog.fileRequests[1].startFolder, home / "Documents/");
    EXPECT_EQ(dialog.fileRequests[1].filters.size(), 2u);

    // Cancelled, or nothing picked: the earlier choice stays.
    dialog.fileAnswers.emplace_back(std::nullopt);
    dialog.fileAnswers.emplace_back(std::filesystem::path());
    // Both return 0 and leave the file and both control texts from the previous choice.
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, folders, file), 0);
    EXPECT_EQ(BrowseSourceFile(dialog, 0, kTexts, folders, file), 0);
    EXPECT_EQ(file, "/home/u/Documents/noise.wav");
    EXPECT_EQ(dialog.GetText(1205), "/home/u/Documents/noise.wav");
    EXPECT_EQ(dialog.GetText(1322), "Activate random number file");

    // Without a folder of its own the dialog starts where it likes.
    dialog.fileAnswers.emplace_back(std::nullopt);
    // Empty folders give an empty start folder.
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, FileSelectionFolders{}, file), 0);
    EXPECT_TRUE(dialog.fileRequests.back().startFolder.empty());
}

// Pictures and Documents are never created, so both modes fall back to home.
TEST(FileSelection, MissingFoldersStartAtHomeAndTheOwnPadIsQuestioned) {
    test::TempDir root;
    const std::filesystem::path home = root.path();
    std::filesystem::create_directories(home / "install");
    test::WriteText(home / "install/PAD", "pad");
    FileSelectionFolders folders{home / "Pictures", home / "Documents", home, home / "install/PAD",
                                 "Use the PAD?"};
    ScriptedDialog dialog;
    std::filesystem::path file = "/kept";
    for (int32_t mode : {0, 1}) {
        dialog.fileAnswers.emplace_back(std::nullopt);
        EXPECT_EQ(BrowseSourceFile(dialog, mode, kTexts, folders, file), 0);
        // home / "" is home with one trailing separator.
        EXPECT_EQ(dialog.fileRequests.back().startFolder, home / "");
    }

    // The installation's own PAD, under another spelling of its path: asked,
    // default No; No keeps the earlier choice, Yes takes it.
    dialog.fileAnswers.emplace_back(home / "install/../install/PAD");
    dialog.boxAnswers.push_back(IDNO);
    // Answering No returns 0 and keeps "/kept".
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, folders, file), 0);
    ASSERT_EQ(dialog.boxes.size(), 1u);
    EXPECT_EQ(dialog.boxes[0].text, "Use the PAD?");
    EXPECT_EQ(dialog.boxes[0].flags & MB_TYPEMASK, MB_YESNO);
    EXPECT_EQ(dialog.boxes[0].flags & MB_DEFMASK, MB_DEFBUTTON2);
    EXPECT_EQ(file, "/kept");

    dialog.fileAnswers.emplace_back(home / "install/PAD");
    dialog.boxAnswers.push_back(IDYES);
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, folders, file), 1);
    EXPECT_EQ(file, home / "install/PAD");

    // Any other file is taken without a question.
    test::WriteText(home / "noise.bin", "x");
    dialog.fileAnswers.emplace_back(home / "noise.bin");
    EXPECT_EQ(BrowseSourceFile(dialog, 1, kTexts, folders, file), 1);
    // Still two boxes: no question was asked for noise.bin.
    EXPECT_EQ(dialog.boxes.size(), 2u);
}

TEST(FileSelection, TargetIsTheHostsPad) {
    ScriptedDialog dialog;
    const std::filesystem::path host = "/home/u/.config/Tessarin/";
    std::filesystem::path target = "/elsewhere/PAD";
    // Option 1203 leaves the target as it was but still shows the host folder.
    SetTargetPath(dialog, 1203, host, target);
    EXPECT_EQ(target, "/elsewhere/PAD");
    EXPECT_EQ(dialog.GetText(1106), host.string());
    for (int32_t option : {1101, 1102}) {
        target.clear();
        SetTargetPath(dialog, option, host, target);
        // The other two options set the target to "PAD" inside the host folder, which already ends
        // in a separator.
        EXPECT_EQ(target, "/home/u/.config/Tessarin/PAD");
    }
}

}  // namespace
}  // namespace keymill
