#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/File.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/FileSizeLimit.h"

namespace keymill {
namespace {

using test::ListNames;
using test::ReadBytes;
using test::SeededBytes;
using test::TempDir;
using test::WriteBytes;

using test::FileSizeLimit;

TEST(File, OpenMissingIsFileNotFound) {
    TempDir dir;
    File f;
    EXPECT_EQ(f.Open(dir / "missing", FileMode::kRead), err::kFileNotFound);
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
    EXPECT_EQ(f.Open(dir.path(), FileMode::kRead), err::kPathFileAccess);
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_TRUE(FolderExists(dir.path()));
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
    EXPECT_EQ(got, 990u);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), back.begin()));
}

TEST(ReadWholeFile, RespectsLimit) {
    TempDir dir;
    WriteBytes(dir / "f", SeededBytes(2, 100));
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadWholeFile(dir / "f", out, 99), err::kOutOfMemory);
    EXPECT_EQ(ReadWholeFile(dir / "f", out, 100), 0);
    EXPECT_EQ(out, SeededBytes(2, 100));
}

TEST(AtomicFileWriter, ReplacesTargetAndLeavesNoTemporary) {
    TempDir dir;
    WriteBytes(dir / "PAD", SeededBytes(3, 50));
    ASSERT_EQ(WriteFileAtomically(dir / "PAD", SeededBytes(4, 70)), 0);
    EXPECT_EQ(ReadBytes(dir / "PAD"), SeededBytes(4, 70));
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(AtomicFileWriter, NoReplaceRefusesExistingTarget) {
    TempDir dir;
    WriteBytes(dir / "copy", SeededBytes(5, 10));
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
        FileSizeLimit limit(64 * 1024);
        s = WriteFileAtomically(dir / "PAD", SeededBytes(8, 256 * 1024));
    }
    EXPECT_EQ(s, err::kDiskFull);
    EXPECT_EQ(ReadBytes(dir / "PAD"), old);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(AtomicFileWriter, AbortedWriterRemovesTemporary) {
    TempDir dir;
    {
        AtomicFileWriter w;
        ASSERT_EQ(w.Begin(dir / "new"), 0);
        ASSERT_EQ(w.Write(SeededBytes(9, 10)), 0);
        EXPECT_TRUE(FileExists(w.TemporaryPath()));
    }
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

TEST(AtomicFileWriter, MissingFolderFails) {
    TempDir dir;
    EXPECT_EQ(WriteFileAtomically(dir / "no" / "PAD", SeededBytes(1, 1)), err::kFileNotFound);
}

}  // namespace
}  // namespace keymill
