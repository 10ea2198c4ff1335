/*
 * Exercises C_VEL_PHRFILE on an 84-byte file. The file holds a format byte and three seed bytes,
 * an eight-byte PadId, then eight entries A to H, each a state byte and eight value bytes. Load
 * only parses the file. LoadForPad also demands the expected identifier and at least one used
 * entry, and UpdatePadId and ResetToOneEntry need that loaded state before they save. Format 0
 * files carry zero seed bytes, while saving writes format 1 with seed bytes taken from the time of
 * day and scrambled values. A failed save must leave both the old file and the object's contents
 * as they were.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/VelPhrFile.h"
#include "keymaterial/HexText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::ListNames;
using test::PhrContent;
using test::PhrFileBytes;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr PadId kPadId{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
constexpr PadId kOtherId{1, 2, 3, 4, 5, 6, 7, 8};

// Entries B and E used, the others free.
PhrContent TwoEntries(uint8_t format) {
    PhrContent c;
    c.format = format;
    if (format == 0) {
        // Plain files must carry zero seed bytes, or Load refuses them with kPlainHeaderNotZero.
        c.seed = {0, 0, 0};
    }
    c.padId = kPadId;
    c.entries[1] = {true, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}};
    c.entries[4] = {true, {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7}};
    return c;
}

void ExpectEntries(const C_VEL_PHRFILE& phr, const PhrContent& c) {
    for (int e = 0; e < 8; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(phr.EntryUsed(e), c.entries[e].used);
        // A free entry must read back as all zeros, whatever its bytes hold in the file.
        CheckValueBytes expected = c.entries[e].used ? c.entries[e].value : CheckValueBytes{};
        EXPECT_EQ(phr.EntryValue(e), expected);
    }
}

using test::FileSizeLimit;

class PhrFileTest : public ::testing::Test {
protected:
    void SetUp() override { phr_.SetPath(path_); }

    TempDir dir_;
    // This member is initialised from dir_, so dir_ must stay declared first.
    std::filesystem::path path_ = dir_ / "vel.phr";
    C_VEL_PHRFILE phr_;
};

TEST_F(PhrFileTest, ReadsBothFormats) {
    for (uint8_t format : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(format);
        PhrContent c = TwoEntries(format);
        test::WritePhrFile(path_, c);
        // Load returns 0 on success and takes over the format byte, the identifier and both used
        // entries.
        ASSERT_EQ(phr_.Load(), 0);
        EXPECT_EQ(phr_.Format(), format);
        EXPECT_EQ(phr_.StoredPadId(), kPadId);
        EXPECT_EQ(phr_.UsedEntryCount(), 2);
        ExpectEntries(phr_, c);
    }
}

TEST_F(PhrFileTest, RefusesDamagedFiles) {
    auto valid = [] { return PhrFileBytes(TwoEntries(1)); };
    auto with = [&](std::size_t at, uint8_t value) {
        std::vector<uint8_t> b = valid();
        b[at] = value;
        return b;
    };
    std::vector<uint8_t> plain = PhrFileBytes(TwoEntries(0));
    std::vector<uint8_t> plainWithSeed = plain;
    // Offset 3 is the last seed byte.
    plainWithSeed[3] = 1;
    std::vector<uint8_t> plainBadState = plain;
    // Offset 12, after the header and the identifier, is entry A's state byte.
    plainBadState[12] = 0x80;
    std::vector<uint8_t> shorter = valid();
    shorter.pop_back();
    std::vector<uint8_t> longer = valid();
    longer.push_back(0);
    // Only files of exactly 84 bytes, format 0 or 1, with state bytes of 0 or 255 pass. Entry H's
    // state byte lies at 12 + 7 * 9 = 75.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        Status expected;
    } cases[] = {
        {"83 bytes", shorter, C_VEL_PHRFILE::kWrongLength},
        {"85 bytes", longer, C_VEL_PHRFILE::kWrongLength},
        {"empty", {}, C_VEL_PHRFILE::kWrongLength},
        {"plain with a seed byte", plainWithSeed, C_VEL_PHRFILE::kPlainHeaderNotZero},
        {"format 2", with(0, 2), C_VEL_PHRFILE::kUnknownFormat},
        {"format 255", with(0, 255), C_VEL_PHRFILE::kUnknownFormat},
        {"state 1 in entry A", with(12, 1), C_VEL_PHRFILE::kBadStateByte},
        {"state 254 in entry H", with(75, 254), C_VEL_PHRFILE::kBadStateByte},
        {"plain, state 128 in entry A", plainBadState, C_VEL_PHRFILE::kBadStateByte},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path_, c.bytes);
        EXPECT_EQ(phr_.Load(), c.expected);
        // Nothing of a refused file is taken over.
        EXPECT_EQ(phr_.UsedEntryCount(), 0);
        EXPECT_EQ(phr_.StoredPadId(), PadId{});
    }
}

TEST_F(PhrFileTest, PathErrors) {
    C_VEL_PHRFILE nameless;
    EXPECT_EQ(nameless.Load(), err::kBadFileNameOrNumber);
    EXPECT_EQ(nameless.Save(), err::kBadFileNameOrNumber);
    EXPECT_EQ(phr_.Load(), err::kFileNotFound);
    // A folder, or a loop of links, is there but is no file: not "not found".
    phr_.SetPath(dir_.path());
    EXPECT_EQ(phr_.Load(), err::kPathFileAccess);
    // The relative target "loop" names the link itself, so resolving it never ends.
    std::filesystem::create_symlink("loop", dir_.path() / "loop");
    phr_.SetPath(dir_.path() / "loop");
    EXPECT_EQ(phr_.Load(), err::kPathFileAccess);
}

TEST_F(PhrFileTest, FreeEntryValuesAreIgnoredOnLoad) {
    std::vector<uint8_t> b = PhrFileBytes(TwoEntries(1));
    // Offsets 13 to 20 follow A's state byte at 12.
    for (std::size_t i = 13; i < 21; ++i) {
        b[i] = 0x77;  // value bytes of the free entry A
    }
    WriteBytes(path_, b);
    ASSERT_EQ(phr_.Load(), 0);
    EXPECT_FALSE(phr_.EntryUsed(0));
    EXPECT_EQ(phr_.EntryValue(0), CheckValueBytes{});
}

TEST(PhrFileCompose, KnownAnswer) {
    // Header 01 01 02 03 is 50462977, which single precision rounds to 50462976.
    PhrContent c = TwoEntries(1);
    c.seed = {1, 2, 3};
    std::array<uint8_t, 8> states{};
    std::array<CheckValueBytes, 8> values{};
    for (int e = 0; e < 8; ++e) {
        // 255 marks a used entry and 0 a free one; these are the only state values Load accepts.
        states[e] = c.entries[e].used ? uint8_t{255} : uint8_t{0};
        values[e] = c.entries[e].value;
    }
    values[0] = {9, 9, 9, 9, 9, 9, 9, 9};  // a free entry's value never reaches the file
    // Compose is static and needs neither a path nor a loaded file.
    auto bytes = C_VEL_PHRFILE::Compose(c.seed, c.padId, states, values);
    EXPECT_EQ(LowerHex(bytes),
              "01010203"            // format 1, seed bytes
              "1032547698badcfe"    // PAD identifier
              "000000000000000000"  // A: free, its value dropped
              "ff892981df40fb5e46"  // B: used, scrambled
              "000000000000000000"  // C
              "000000000000000000"  // D
              "fffff90cdb48b2f04c"  // E: used, scrambled
              "000000000000000000"  // F
              "000000000000000000"  // G
              "000000000000000000"  // H
    );
    // The test helper must build the same bytes, so files written by WritePhrFile match what a
    // save produces.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), PhrFileBytes(c));
}

TEST_F(PhrFileTest, PlainFileIsSavedBackScrambled) {
    PhrContent c = TwoEntries(0);
    test::WritePhrFile(path_, c);
    // The identifier given must match the stored one before UpdatePadId may save.
    ASSERT_EQ(phr_.LoadForPad({kPadId}), 0);
    // A new identifier forces a save, which turns the plain file into format 1.
    ASSERT_EQ(phr_.UpdatePadId({kOtherId}), 0);
    std::vector<uint8_t> saved = ReadBytes(path_);
    ASSERT_EQ(saved.size(), 84u);
    EXPECT_EQ(saved[0], 1);
    // Each seed byte is expected to be non-zero after the save.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NE(saved[i], 0);
    }
    // Parsed back, the used values equal the plain originals and the free ones are zero.
    PhrContent back = test::ParsePhrFileBytes(saved);
    EXPECT_EQ(back.padId, kOtherId);
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(back.entries[e].used, c.entries[e].used);
        std::array<uint8_t, 8> expected{};
        if (c.entries[e].used) {
            expected = c.entries[e].value;
        }
        EXPECT_EQ(back.entries[e].value, expected);
    }
    // The scrambled values differ from the plain ones on disk.
    EXPECT_NE(std::vector<uint8_t>(saved.begin() + 22, saved.begin() + 30),
              std::vector<uint8_t>(c.entries[1].value.begin(), c.entries[1].value.end()));
    // No other file remains beside vel.phr.
    EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"vel.phr"});
}

TEST_F(PhrFileTest, TwoSavesOfTheSameContentDifferYetLoadTheSame) {
    test::WritePhrFile(path_, TwoEntries(1));
    ASSERT_EQ(phr_.LoadForPad({kPadId}), 0);
    ASSERT_EQ(phr_.Save(), 0);
    std::vector<uint8_t> first = ReadBytes(path_);
    // The seed bytes come from the time of day; let it move on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(phr_.Save(), 0);
    std::vector<uint8_t> second = ReadBytes(path_);
    // Different seeds give different bytes for identical contents.
    EXPECT_NE(first, second);
    // A fresh object loads each version to show that both yield the same entries.
    for (const auto& bytes : {first, second}) {
        WriteBytes(path_, bytes);
        C_VEL_PHRFILE again;
        again.SetPath(path_);
        ASSERT_EQ(again.LoadForPad({kPadId}), 0);
        ExpectEntries(again, TwoEntries(1));
    }
}

TEST_F(PhrFileTest, LoadForPadRequiresTheIdentifierAndAUsedEntry) {
    test::WritePhrFile(path_, TwoEntries(1));
    // A foreign identifier is refused and leaves nothing loaded.
    EXPECT_EQ(phr_.LoadForPad({kOtherId}), C_VEL_PHRFILE::kOtherPad);
    EXPECT_FALSE(phr_.Loaded());
    EXPECT_EQ(phr_.LoadForPad({kPadId}), 0);
    EXPECT_TRUE(phr_.Loaded());

    PhrContent none;
    none.padId = kPadId;
    test::WritePhrFile(path_, none);
    // With no used entry, the file is refused even though the identifier matches.
    EXPECT_EQ(phr_.LoadForPad({kPadId}), C_VEL_PHRFILE::kNoUsedEntry);
    EXPECT_FALSE(phr_.Loaded());

    std::filesystem::remove(path_);
    EXPECT_EQ(phr_.LoadForPad({kPadId}), err::kFileNotFound);
}

TEST_F(PhrFileTest, UpdatePadIdSavesOnlyAChangedIdentifier) {
    test::WritePhrFile(path_, TwoEntries(1));
    std::vector<uint8_t> before = ReadBytes(path_);
    // Not loaded yet: the file's passphrases are not at stake.
    EXPECT_EQ(phr_.UpdatePadId({kOtherId}), err::kIllegalCall);
    EXPECT_EQ(ReadBytes(path_), before);

    ASSERT_EQ(phr_.LoadForPad({kPadId}), 0);
    EXPECT_EQ(phr_.UpdatePadId({kPadId}), 0);
    // An unchanged identifier saves nothing, since a save would have changed the time-derived seed
    // bytes.
    EXPECT_EQ(ReadBytes(path_), before);

    // A new identifier is saved and also taken into the object.
    EXPECT_EQ(phr_.UpdatePadId({kOtherId}), 0);
    EXPECT_EQ(phr_.StoredPadId(), kOtherId);
    C_VEL_PHRFILE again;
    again.SetPath(path_);
    ASSERT_EQ(again.LoadForPad({kOtherId}), 0);
    ExpectEntries(again, TwoEntries(1));
}

TEST_F(PhrFileTest, ResetToOneEntry) {
    const CheckValueBytes pending{0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7};
    const struct {
        int32_t letter;
        CheckValueBytes pending;
        int usedIndex;  // -1: no entry used
    } cases[] = {
        {C_VEL_PHRFILE::FirstPassphraseLetter(), pending, 1},
        {'A', pending, 0},
        {'C', pending, -1},
        {'B', CheckValueBytes{}, -1},
    };
    // Per the expectations, FirstPassphraseLetter() selects entry B and 'A' selects entry A. 'C',
    // or an all-zero pending value, leaves every entry free. Either way the file gets format 1 and
    // the new identifier.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        test::WritePhrFile(path_, TwoEntries(1));
        C_VEL_PHRFILE phr;
        phr.SetPath(path_);
        ASSERT_EQ(phr.LoadForPad({kPadId}), 0);
        // PendingCheckValue returns writable storage, filled here before the reset uses it.
        std::copy(c.pending.begin(), c.pending.end(), phr.PendingCheckValue().begin());
        ASSERT_EQ(phr.ResetToOneEntry({kOtherId}, c.letter), 0);
        PhrContent back = test::ParsePhrFileBytes(ReadBytes(path_));
        EXPECT_EQ(back.format, 1);
        EXPECT_EQ(back.padId, kOtherId);
        for (int e = 0; e < 8; ++e) {
            EXPECT_EQ(back.entries[e].used, e == c.usedIndex) << e;
            EXPECT_EQ(back.entries[e].value, e == c.usedIndex ? pending : CheckValueBytes{}) << e;
        }
        C_VEL_PHRFILE again;
        again.SetPath(path_);
        EXPECT_EQ(again.LoadForPad({kOtherId}),
                  c.usedIndex < 0 ? C_VEL_PHRFILE::kNoUsedEntry : 0);
    }
}

TEST_F(PhrFileTest, FailedSaveKeepsTheOldFileAndTheObject) {
    test::WritePhrFile(path_, TwoEntries(1));
    std::vector<uint8_t> before = ReadBytes(path_);
    ASSERT_EQ(phr_.LoadForPad({kPadId}), 0);
    // A non-zero pending value gives the reset an entry to write.
    std::fill(phr_.PendingCheckValue().begin(), phr_.PendingCheckValue().end(), 0x42);
    Status reset = 0;
    Status update = 0;
    {
        // While limit lives, both saves fail with kDiskFull.
        FileSizeLimit limit(40);
        reset = phr_.ResetToOneEntry({kOtherId}, 'B');
        // The failed reset left the stored identifier at kPadId, so this call still sees a change
        // and tries to save.
        update = phr_.UpdatePadId({kOtherId});
    }
    EXPECT_EQ(reset, err::kDiskFull);
    EXPECT_EQ(update, err::kDiskFull);
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(ListNames(dir_.path()), std::vector<std::string>{"vel.phr"});
    // Neither failure changed the object: the identifier and entries are still those of the loaded
    // file.
    EXPECT_EQ(phr_.StoredPadId(), kPadId);
    ExpectEntries(phr_, TwoEntries(1));

    // A folder in the way of the rename: the save fails, the folder stays.
    std::filesystem::create_directory(dir_ / "blocked");
    WriteBytes(dir_ / "blocked" / "x", before);
    // The path now names a folder, which the save must not replace.
    phr_.SetPath(dir_ / "blocked");
    EXPECT_NE(phr_.Save(), 0);
    EXPECT_EQ(ReadBytes(dir_ / "blocked" / "x"), before);

    // The retry after the failure writes the file.
    phr_.SetPath(path_);
    // The stored identifier is still kPadId, so this UpdatePadId does save.
    EXPECT_EQ(phr_.UpdatePadId({kOtherId}), 0);
    C_VEL_PHRFILE again;
    again.SetPath(path_);
    EXPECT_EQ(again.LoadForPad({kOtherId}), 0);
}

}  // namespace
}  // namespace keymill
