/*
 * Tests the File wrapper and the whole-file helpers: the codes Open returns for missing paths,
 * existing files, folders and files that are not regular, seek and read round trips, the size
 * limit of ReadWholeFile, and the atomic writer. WriteFileAtomically writes a temporary file
 * beside the target, syncs it and renames it over the target; the tests check that the target is
 * either replaced or left intact and that no temporary remains. A change hook, set with
 * SetFileChangeHook and cleared afterwards, records the sequence of operations that change files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/File.h"
#include "tests/support/FifoFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

// The temporary folders, file helpers and seeded bytes of the tests.
using namespace test;


TEST(File, OpenMissingIsFileNotFound) {
    TempDir dir;
    File f;
    EXPECT_EQ(f.Open(dir / "missing", FileMode::kRead), err::kFileNotFound);
    // A missing parent folder is kFileNotFound even in a mode that would create the file.
    EXPECT_EQ(f.Open(dir / "no" / "such", FileMode::kOpenOrCreate), err::kFileNotFound);
}

TEST(File, CreateNewRefusesExisting) {
    TempDir dir;
    WriteBytes(dir / "a", std::vector<uint8_t>{1});
    File f;
    EXPECT_EQ(f.Open(dir / "a", FileMode::kCreateNew), err::kFileExists);
}

TEST(File, FolderIsNotAFile) {
    TempDir dir;
    File f;
    // A folder gives kPathFileAccess, and FileExists is false for it while FolderExists is true.
    EXPECT_EQ(f.Open(dir.path(), FileMode::kRead), err::kPathFileAccess);
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path()));
}

TEST(File, OnlyRegularFilesOpenAndAPipeDoesNotBlock) {
    TempDir dir;
    test::FifoFile fifo(dir / "pipe");
    ASSERT_TRUE(fifo.ok());
    // The link names itself, so resolving it never ends.
    std::filesystem::create_symlink("loop", dir / "loop");
    for (FileMode mode : {FileMode::kRead, FileMode::kReadWrite, FileMode::kOpenOrCreate}) {
        File f;
        // A FIFO without a writer would normally block an open for reading; here the open returns
        // kPathFileAccess at once, as for the character device /dev/null.
        EXPECT_EQ(f.Open(fifo.path(), mode), err::kPathFileAccess);
        EXPECT_EQ(f.Open("/dev/null", mode), err::kPathFileAccess);
        // A loop of links is a path that cannot be used, not a failing device.
        EXPECT_EQ(f.Open(dir / "loop", mode), err::kPathFileAccess);
        // After each refused open f is still closed, so the same object is reused for the next
        // mode.
        EXPECT_FALSE(f.IsOpen());
    }
    // A regular file reads as before once the open has passed.
    WriteBytes(dir / "a", SeededBytes(1, 1000));
    File f;
    ASSERT_EQ(f.Open(dir / "a", FileMode::kRead), err::kOk);
    std::vector<uint8_t> back(1000);
    std::size_t got = 0;
    EXPECT_EQ(f.Read(back, got), err::kOk);
    EXPECT_EQ(back, SeededBytes(1, 1000));
}

namespace hook {
// Shared by the hook and the test; cleared before each use.
std::vector<std::string> seen;
void Record(std::string_view operation, const std::filesystem::path& path) {
    // Keeps only the file name part, so an operation on a path with no file name records just the
    // operation and a space.
    seen.push_back(std::string(operation) + " " + path.filename().string());
}
}  // namespace hook

TEST(FileChangeHook, SeesEveryChangeOfAnAtomicWrite) {
    TempDir dir;
    hook::seen.clear();
    SetFileChangeHook(hook::Record);
    const std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(WriteFileAtomically(dir / "target", bytes), err::kOk);
    std::vector<uint8_t> read;
    EXPECT_EQ(ReadWholeFile(dir / "target", read, 100), err::kOk);  // reads are not changes
    EXPECT_EQ(RemoveFile(dir / "target"), err::kOk);
    SetFileChangeHook(nullptr);
    // Six changes: open of the temporary, write, sync, rename onto the target, a second sync and
    // the remove; the read adds none.
    ASSERT_EQ(hook::seen.size(), 6u);
    // The temporary's name starts with .target. and is checked only by that prefix.
    EXPECT_EQ(hook::seen[0].rfind("open .target.", 0), 0u) << hook::seen[0];
    EXPECT_EQ(hook::seen[1], "write ");
    EXPECT_EQ(hook::seen[2], "sync ");
    EXPECT_EQ(hook::seen[3], "rename target");
    // Only the operation of the second sync is checked, not its path.
    EXPECT_EQ(hook::seen[4].rfind("sync ", 0), 0u);
    EXPECT_EQ(hook::seen[5], "remove target");
}

TEST(File, WriteSeekReadRoundTrip) {
    TempDir dir;
    File f;
    ASSERT_EQ(f.Open(dir / "x", FileMode::kOpenOrCreate), 0);
    std::vector<uint8_t> data = SeededBytes(1, 1000);
    ASSERT_EQ(f.Write(data), 0);
    int64_t size = 0;
    ASSERT_EQ(f.Size(size), 0);
    EXPECT_EQ(size, 1000);
    ASSERT_EQ(f.Seek(10), 0);
    std::vector<uint8_t> back(2000);
    std::size_t got = 0;
    ASSERT_EQ(f.Read(back, got), 0);
    // A read past the end returns the 990 bytes left after offset 10 with kOk, not an error.
    EXPECT_EQ(got, 990u);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), back.begin()));
}

TEST(ReadWholeFile, RespectsLimit) {
    TempDir dir;
    WriteBytes(dir / "f", SeededBytes(2, 100));
    std::vector<uint8_t> out;
    // The limit is inclusive: 99 is one byte short for a 100-byte file and gives kOutOfMemory,
    // while exactly 100 succeeds.
    EXPECT_EQ(ReadWholeFile(dir / "f", out, 99), err::kOutOfMemory);
    EXPECT_EQ(ReadWholeFile(dir / "f", out, 100), 0);
    EXPECT_EQ(out, SeededBytes(2, 100));
}

TEST(AtomicFileWriter, ReplacesTargetAndLeavesNoTemporary) {
    TempDir dir;
    WriteBytes(dir / "PAD", SeededBytes(3, 50));
    ASSERT_EQ(WriteFileAtomically(dir / "PAD", SeededBytes(4, 70)), 0);
    EXPECT_EQ(ReadBytes(dir / "PAD"), SeededBytes(4, 70));
    // Only the target remains, so the temporary was renamed and not left beside it.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(AtomicFileWriter, NoReplaceRefusesExistingTarget) {
    TempDir dir;
    WriteBytes(dir / "copy", SeededBytes(5, 10));
    // false as the third argument forbids replacing; the old content and the folder listing stay
    // as they were.
    EXPECT_EQ(WriteFileAtomically(dir / "copy", SeededBytes(6, 10), false), err::kFileExists);
    EXPECT_EQ(ReadBytes(dir / "copy"), SeededBytes(5, 10));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"copy"});
}

TEST(AtomicFileWriter, FailedWriteLeavesOldFileAndNoTemporary) {
    TempDir dir;
    std::vector<uint8_t> old = SeededBytes(7, 4096);
    WriteBytes(dir / "PAD", old);
    Status s = 0;
    {
        // 256 KiB cannot be written under a 64 KiB file size limit; the limit object goes out of
        // scope before the checks.
        FileSizeLimit limit(64 * 1024);
        s = WriteFileAtomically(dir / "PAD", SeededBytes(8, 256 * 1024));
    }
    // The failure is reported as kDiskFull, the old file is untouched, and the partly written
    // temporary is gone.
    EXPECT_EQ(s, err::kDiskFull);
    EXPECT_EQ(ReadBytes(dir / "PAD"), old);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(AtomicFileWriter, AbortedWriterRemovesTemporary) {
    TempDir dir;
    {
        // Destroying a writer that began and wrote but never finished removes its temporary.
        AtomicFileWriter w;
        ASSERT_EQ(w.Begin(dir / "new"), 0);
        ASSERT_EQ(w.Write(SeededBytes(9, 10)), 0);
        EXPECT_TRUE(FileExists(w.TemporaryPath()));
    }
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

TEST(AtomicFileWriter, MissingFolderFails) {
    TempDir dir;
    // The missing parent folder comes back as kFileNotFound.
    EXPECT_EQ(WriteFileAtomically(dir / "no" / "PAD", SeededBytes(1, 1)), err::kFileNotFound);
}

}  // namespace
}  // namespace keymill
