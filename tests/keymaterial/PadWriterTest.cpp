/*
 * Checks WritePad against real files, using a fresh temporary folder for each case. Each case
 * writes seeded old bytes, calls WritePad with a variant and new bytes, then reads the folder back
 * and lists it. Variant 1 overwrites the tail of an existing PAD, or replaces the whole file when
 * the file is no larger than the new bytes; when there is no PAD, it writes "PAD.save" from its
 * front instead. Variant 2 leaves PAD holding exactly the new bytes. Refused calls, a missing
 * folder and a write cut off by a file size limit must all leave the folder as it was.
 */
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keymaterial/PadWriter.h"
#include "platform/File.h"
#include "tests/support/SeededBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/FileSizeLimit.h"

namespace keymill {
namespace {

// The temporary folders, file helpers and seeded bytes of the tests.
using namespace test;

constexpr std::size_t kVariant1Size = 1097728;
constexpr std::size_t kVariant2Size = 3293184;
// The bytes a variant-1 write keeps of a PAD of variant-2 size: 3293184 − 1097728 = 2195456, since
// the two sizes stand in the ratio 1 : 3.
constexpr std::size_t kLeadingPart = 2195456;


// Takes a by value so the bytes of b can be appended in place and the result returned.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies count bytes starting at offset from; callers keep from + count within v.size().
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, std::size_t from, std::size_t count) {
    return {v.begin() + static_cast<std::ptrdiff_t>(from),
            v.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(WritePad, Variant1RenewsTheTrailingPartOfAFullPad) {
    TempDir dir;
    const std::vector<uint8_t> old = SeededBytes(1, kVariant2Size);
    const std::vector<uint8_t> fresh = SeededBytes(2, kVariant1Size);
    WriteBytes(dir / "PAD", old);
    ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0);
    // Offsets 0 .. 2195455 are kept, 2195456 .. 3293183 are the new bytes.
    EXPECT_EQ(ReadBytes(dir / "PAD"), Concat(Slice(old, 0, kLeadingPart), fresh));
    // No PAD.save or other file may be left beside the renewed PAD.
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(WritePad, Variant1OnFilesOfAtMostTheSizeWritesJustTheNewBytes) {
    // Equal size, one byte short and far shorter: each time the file ends up as the new bytes
    // alone, so a shorter old file is grown to the new size.
    for (std::size_t oldSize : {kVariant1Size, kVariant1Size - 1, std::size_t{10}}) {
        TempDir dir;
        WriteBytes(dir / "PAD", SeededBytes(3, oldSize));
        const std::vector<uint8_t> fresh = SeededBytes(4, kVariant1Size);
        ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0) << oldSize;
        EXPECT_EQ(ReadBytes(dir / "PAD"), fresh) << oldSize;
    }
}

TEST(WritePad, Variant1WithoutPadWritesTheSaveFile) {
    TempDir dir;
    const std::vector<uint8_t> fresh = SeededBytes(5, kVariant1Size);
    ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0);
    EXPECT_FALSE(FileExists(dir / "PAD"));
    EXPECT_EQ(ReadBytes(dir / "PAD.save"), fresh);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD.save"});
}

TEST(WritePad, Variant1OverAnExistingSaveFileStartsAtItsFront) {
    // A ".save" file is written from its start and keeps its bytes beyond S.
    TempDir dir;
    const std::vector<uint8_t> oldSave = SeededBytes(6, kVariant1Size + 500);
    WriteBytes(dir / "PAD.save", oldSave);
    const std::vector<uint8_t> fresh = SeededBytes(7, kVariant1Size);
    ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0);
    EXPECT_EQ(ReadBytes(dir / "PAD.save"), Concat(fresh, Slice(oldSave, kVariant1Size, 500)));
    EXPECT_FALSE(FileExists(dir / "PAD"));

    // A save file shorter than the new bytes (100 against 1097728) ends up as the new bytes alone,
    // with nothing of its old content left.
    WriteBytes(dir / "PAD.save", SeededBytes(8, 100));
    ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0);
    EXPECT_EQ(ReadBytes(dir / "PAD.save"), fresh);
}

TEST(WritePad, Variant2WritesExactlyTheNewBytes) {
    // Size 0 means no PAD exists beforehand; unlike variant 1, variant 2 then creates PAD itself
    // rather than PAD.save.
    for (std::size_t oldSize : {std::size_t{0}, std::size_t{100}, kVariant2Size + 12345}) {
        TempDir dir;
        if (oldSize > 0) {
            WriteBytes(dir / "PAD", SeededBytes(9, oldSize));
        }
        const std::vector<uint8_t> fresh = SeededBytes(10, kVariant2Size);
        ASSERT_EQ(WritePad(dir / "PAD", kPadVariant2, fresh), 0) << oldSize;
        EXPECT_EQ(ReadBytes(dir / "PAD"), fresh) << oldSize;
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"}) << oldSize;
    }
}

TEST(WritePad, Variant1ThroughALinkRenewsTheLinkedFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    const std::vector<uint8_t> old = SeededBytes(11, 3000);
    WriteBytes(dir / "real" / "PAD", old);
    // dir/PAD is a symbolic link to real/PAD, so the 1000 new bytes must land at offset 3000 −
    // 1000 = 2000 in the target, while the link itself stays a link.
    std::filesystem::create_symlink(dir / "real" / "PAD", dir / "PAD");
    const std::vector<uint8_t> fresh = SeededBytes(12, 1000);
    ASSERT_EQ(WritePad(dir / "PAD", kPadVariant1, fresh), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "PAD"));
    EXPECT_EQ(ReadBytes(dir / "real" / "PAD"), Concat(Slice(old, 0, 2000), fresh));
}

TEST(WritePad, RefusesUnknownVariantAndEmptyPad) {
    TempDir dir;
    const std::vector<uint8_t> old = SeededBytes(13, 100);
    WriteBytes(dir / "PAD", old);
    // 1103 is no known variant; each of the three refusals must leave the old 100 bytes and the
    // folder untouched.
    EXPECT_EQ(WritePad(dir / "PAD", 1103, SeededBytes(14, 10)), err::kIllegalCall);
    EXPECT_EQ(WritePad(dir / "PAD", kPadVariant2, {}), err::kIllegalCall);
    EXPECT_EQ(WritePad(dir / "PAD", kPadVariant1, {}), err::kIllegalCall);
    EXPECT_EQ(ReadBytes(dir / "PAD"), old);
    EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"});
}

TEST(WritePad, MissingFolderFails) {
    TempDir dir;
    const std::vector<uint8_t> fresh = SeededBytes(15, 10);
    // Neither variant may create the missing folder "no", so the temporary folder stays empty.
    EXPECT_EQ(WritePad(dir / "no" / "PAD", kPadVariant1, fresh), err::kFileNotFound);
    EXPECT_EQ(WritePad(dir / "no" / "PAD", kPadVariant2, fresh), err::kFileNotFound);
    EXPECT_TRUE(ListNames(dir.path()).empty());
}

TEST(WritePad, WriteFailingHalfWayLeavesTheOldPadAsItWas) {
    // The limit falls inside the kept leading part or inside the new bytes;
    // neither may cost the user the old key.
    struct Case {
        int32_t variant;
        rlim_t limit;
    };
    // Variant 2 with a 1 MiB limit is cut off inside its 3293184 new bytes; 2500000 lies between
    // 2195456 and 3293184, so for variant 1 it falls in the new tail.
    for (auto [variant, limitBytes] : {Case{kPadVariant1, 1 << 20}, Case{kPadVariant1, 2500000},
                                       Case{kPadVariant2, 1 << 20}}) {
        TempDir dir;
        const std::vector<uint8_t> old = SeededBytes(16, kVariant2Size);
        WriteBytes(dir / "PAD", old);
        const std::vector<uint8_t> fresh =
            SeededBytes(17, variant == kPadVariant1 ? kVariant1Size : kVariant2Size);
        Status s = 0;
        {
            // The limit object exists only inside the braces, so the reads and the listing below
            // run after it is gone.
            FileSizeLimit limit(limitBytes);
            s = WritePad(dir / "PAD", variant, fresh);
        }
        EXPECT_EQ(s, err::kDiskFull) << variant << " " << limitBytes;
        EXPECT_EQ(ReadBytes(dir / "PAD"), old) << variant << " " << limitBytes;
        // No partial copy or .save file may remain after the failure.
        EXPECT_EQ(ListNames(dir.path()), std::vector<std::string>{"PAD"}) << variant;
    }
}

}  // namespace
}  // namespace keymill
