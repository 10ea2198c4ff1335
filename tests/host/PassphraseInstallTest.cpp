/*
 * Tests how a first passphrase is turned into the engine's 64-byte block, how a check value is
 * derived from it over a loaded PAD, and how installing a new PAD rewrites the passphrase file.
 * PassphraseTest gives each test an engine with working memory and a FirstPassphrase. InstallTest
 * adds a loaded PAD, a vel.phr holding two entries, and a second PAD to install. Status 0 means
 * success and 51 failure, with the reason in `detail_`; engine calls return 1 on success.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "host/PassphraseInstall.h"
#include "keymaterial/HexText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostFixtures.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::PhrContent;
using test::ReadBytes;
using test::TempDir;

// Reads the first 64 bytes of the engine's kF working memory, where the passphrase block lands.
std::string BlockText(const C_VEL_SC_ENGINE& engine) {
    auto f = engine.Memory().Bytes(WorkingMemory::kF);
    return {f.begin(), f.begin() + 64};
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += s;
    }
    return out;
}

// A catalogue stand-in that names the index it was asked for.
std::string FakeText(int32_t index) {
    // Messages are shown as "<index>" so tests can match them; the too-short message keeps a "##"
    // placeholder, which the install output shows filled in, as "<91 1>".
    return index == Index(Msg::kPassphraseTooShort) ? "<91 ##>" : "<" + std::to_string(index) + ">";
}

class PassphraseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine_.AllocateWorkingMemory(), 1); }

    // Goes through FirstPassphrase::Set and HandPassphraseToEngine, then returns the block whether
    // or not the handover was refused.
    std::string Block(std::string_view utf8, Status expected = 0) {
        EXPECT_EQ(passphrase_.Set(utf8), 0);
        EXPECT_EQ(HandPassphraseToEngine(engine_, passphrase_), expected);
        return BlockText(engine_);
    }

    TempDir dir_;
    C_VEL_SC_ENGINE engine_;
    FirstPassphrase passphrase_;
};

TEST_F(PassphraseTest, BlockLayout) {
    std::string s63(63, 'x');
    std::string s62(62, 'y');
    const struct {
        std::string passphrase;
        std::string block;
        int32_t length;
    } cases[] = {
        {"abc", "abc03abcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcabcab", 3},
        {"0123456789", "01234567890A0123456789012345678901234567890123456789012345678901", 10},
        {"x", "x01" + std::string(61, 'x'), 1},
        {s62, s62 + "3E", 62},
        {s63, s63 + "3", 63},
        {std::string(64, 'z'), std::string(64, 'z'), 64},
        {std::string(64, 'z') + "ignored", std::string(64, 'z'), 64},
        // Windows-1252 bytes: é is E9, € is 80.
        {"\xC3\xA9\xE2\x82\xAC", "\xE9\x80" "02" + Repeat("\xE9\x80", 30), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passphrase);
        EXPECT_EQ(Block(c.passphrase), c.block);
        EXPECT_EQ(engine_.PassphraseLength(), c.length);
    }
}

TEST_F(PassphraseTest, RefusedPassphrasesNeverReachTheEngine) {
    // Loads a known passphrase first so that each refusal below can be shown to leave the previous
    // block untouched.
    Block("previous");
    const std::string before = BlockText(engine_);
    const struct {
        std::string passphrase;
        Status expected;
    } cases[] = {
        {"", Index(Msg::kPassphraseTooShort)},
        {"caf\xC3\xA9 \xC4\x80", Index(Msg::kPassphraseUnicode)},      // U+0100 has no place in the code page
        {"snow \xE2\x98\x83", Index(Msg::kPassphraseUnicode)},          // U+2603
        {"emoji \xF0\x9F\x94\x91", Index(Msg::kPassphraseUnicode)},     // U+1F511
        {"broken \xC3", Index(Msg::kPassphraseUnicode)},                // cut-off sequence
        {"stray \x80 byte", Index(Msg::kPassphraseUnicode)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passphrase);
        EXPECT_EQ(Block(c.passphrase, c.expected), before);
        // CheckPassphraseText only judges the characters, with 93 for one outside the code page;
        // the empty passphrase passes it, so the length is checked elsewhere.
        EXPECT_EQ(CheckPassphraseText(c.passphrase), c.expected == Index(Msg::kPassphraseUnicode) ? 93 : 0);
    }
    // Only the first 64 characters count.
    EXPECT_EQ(CheckPassphraseText(std::string(64, 'a') + "\xE2\x98\x83"), 0);
    // ß and curly quotes exist in the code page, so they are accepted.
    EXPECT_EQ(CheckPassphraseText("Stra\xC3\x9F" "e \xE2\x80\x9Cquoted\xE2\x80\x9D"), 0);
}

TEST_F(PassphraseTest, PhraseCheckGivesTheCheckValueOfTheBlockAndWipes) {
    test::WriteSeededPad(dir_ / "PAD", 1);
    PadId id{};
    ASSERT_EQ(engine_.LoadPad(dir_ / "PAD", id), 1);

    // The same value as the engine gives for the block built by hand.
    std::string block = "Keymill07KeymillKeymillKeymillKeymillKeymillKeymillKeymillKeymil";
    ASSERT_EQ(block.size(), 64u);
    engine_.SetPassphrase({reinterpret_cast<const uint8_t*>(block.data()), 64}, 7);
    CheckValueBytes byHand{};
    ASSERT_EQ(engine_.CheckValue(byHand), 1);

    ASSERT_EQ(passphrase_.Set("Keymill"), 0);
    std::atomic<int> pumped{0};
    CheckValueBytes value{};
    Status refused = -1;
    // The 1 asks for the passphrase to be wiped after use; `pumped` counts calls to the callback
    // but is not checked.
    EXPECT_EQ(RunPhraseCheck(engine_, passphrase_, [&pumped] { ++pumped; }, 0, value, 1, &refused),
              1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(value, byHand);
    // A fixed value, so any change in how the block or the check value is derived shows up here.
    EXPECT_EQ(LowerHex(value), "be8e860b9ac36ed1");

    // Overwritten in place: same size, no 0, none above 127, not the passphrase.
    std::string_view wiped = passphrase_.Utf8();
    EXPECT_EQ(wiped.size(), 7u);
    EXPECT_NE(wiped, "Keymill");
    EXPECT_TRUE(std::all_of(wiped.begin(), wiped.end(), [](char ch) {
        return static_cast<uint8_t>(ch) >= 1 && static_cast<uint8_t>(ch) <= 127;
    }));
}

TEST_F(PassphraseTest, KnownCheckValues) {
    test::WriteSeededPad(dir_ / "PAD", 2);
    PadId id{};
    ASSERT_EQ(engine_.LoadPad(dir_ / "PAD", id), 1);
    const struct {
        std::string passphrase;
        std::string value;
    } cases[] = {
        {"abc", "07c5c6fa1c6060f6"},
        {"correct horse battery staple", "4b704a163512d693"},
        {std::string(63, 'q'), "397e5592631df2b9"},
        {std::string(64, 'q'), "317c7fcc5e14f082"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "c97c49ebdb66850d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passphrase);
        ASSERT_EQ(passphrase_.Set(c.passphrase), 0);
        CheckValueBytes value{};
        // A 0 for the wipe argument leaves the passphrase as set, and no refusal output is passed.
        EXPECT_EQ(RunPhraseCheck(engine_, passphrase_, {}, 0, value, 0), 1);
        EXPECT_EQ(LowerHex(value), c.value);
        EXPECT_EQ(passphrase_.Utf8(), c.passphrase);  // no wipe asked for
    }
}

TEST_F(PassphraseTest, RefusedPassphraseFailsTheTaskAndIsKept) {
    test::WriteSeededPad(dir_ / "PAD", 2);
    PadId id{};
    ASSERT_EQ(engine_.LoadPad(dir_ / "PAD", id), 1);
    ASSERT_EQ(passphrase_.Set("\xE2\x98\x83"), 0);
    // Filled with ones so the test can show that a refused passphrase leaves the output untouched.
    CheckValueBytes value{1, 1, 1, 1, 1, 1, 1, 1};
    Status refused = 0;
    EXPECT_EQ(RunPhraseCheck(engine_, passphrase_, {}, 0, value, 1, &refused), 0);
    EXPECT_EQ(refused, Index(Msg::kPassphraseUnicode));
    EXPECT_EQ(value, (CheckValueBytes{1, 1, 1, 1, 1, 1, 1, 1}));
    // A refused passphrase is not wiped.
    EXPECT_EQ(passphrase_.Utf8(), "\xE2\x98\x83");
}

TEST_F(PassphraseTest, WithoutAPadNoCheckValue) {
    ASSERT_EQ(passphrase_.Set("abc"), 0);
    CheckValueBytes value{};
    Status refused = -1;
    // Without a loaded PAD the task fails while `refused` is set to 0, so the failure is not
    // reported as a refused passphrase.
    EXPECT_EQ(RunPhraseCheck(engine_, passphrase_, {}, 0, value, 1, &refused), 0);
    EXPECT_EQ(refused, 0);
}

using test::FileSizeLimit;

// A host folder with an installed PAD (seed 1) whose passphrase file holds
// entries B and D; the new PAD (seed 3) lies beside it as "PAD.new".
class InstallTest : public PassphraseTest {
protected:
    void SetUp() override {
        PassphraseTest::SetUp();
        test::WriteSeededPad(dir_ / "PAD", 1);
        // Loading the PAD fills record_.id, which the passphrase file content and LoadForPad are
        // matched against.
        ASSERT_EQ(engine_.LoadPad(dir_ / "PAD", record_.id), 1);
        oldId_ = record_.id;
        content_.padId = oldId_;
        // Entries 1 and 3 of the eight, the B and D of the class comment.
        content_.entries[1] = {true, {1, 2, 3, 4, 5, 6, 7, 8}};
        content_.entries[3] = {true, {8, 7, 6, 5, 4, 3, 2, 1}};
        test::WritePhrFile(dir_ / "vel.phr", content_);
        phr_.SetPath(dir_ / "vel.phr");
        // Quick seed timing keeps the tests fast.
        phr_.SetSeedTiming(test::kQuickPhrSeed);
        ASSERT_EQ(phr_.LoadForPad(record_), 0);
        test::WriteSeededPad(dir_ / "PAD.new", 3);
    }

    Status Install(const std::filesystem::path& pad, int32_t option) {
        // FakeText stands in for the message catalogue, so every detail reads as "<index>".
        PassphraseInstallation with{engine_, phr_, record_, passphrase_, FakeText, {}};
        return InstallPassphraseFile(with, pad, option, detail_);
    }

    PhrContent FileContent() { return test::ParsePhrFileBytes(ReadBytes(dir_ / "vel.phr")); }

    C_VEL_PHRFILE phr_;
    PadRecord record_;
    PadId oldId_{};
    PhrContent content_;
    std::string detail_ = "untouched";
};

TEST_F(InstallTest, Variant2LeavesOneEntryWithTheFirstPassphrase) {
    ASSERT_EQ(passphrase_.Set("first passphrase"), 0);
    EXPECT_EQ(Install(dir_ / "PAD.new", phrase::kVariant2), 0);
    // On success the detail output is not written.
    EXPECT_EQ(detail_, "untouched");
    EXPECT_NE(record_.id, oldId_);
    EXPECT_NE(passphrase_.Utf8(), "first passphrase");
    // The 16-byte passphrase is overwritten in place at the same size.
    EXPECT_EQ(passphrase_.Utf8().size(), 16u);

    PhrContent c = FileContent();
    EXPECT_EQ(c.padId, record_.id);
    // What the engine gives for the same passphrase over the new PAD.
    FirstPassphrase again;
    ASSERT_EQ(again.Set("first passphrase"), 0);
    CheckValueBytes expected{};
    // The engine now holds the new PAD, so this gives the check value the installed entry must
    // carry.
    ASSERT_EQ(RunPhraseCheck(engine_, again, {}, 0, expected), 1);
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(c.entries[e].used, e == 1) << e;
    }
    EXPECT_EQ(c.entries[1].value, expected);

    C_VEL_PHRFILE reread;
    reread.SetPath(dir_ / "vel.phr");
    // Rereading shows the new file loads for the new PAD's identifier.
    EXPECT_EQ(reread.LoadForPad(record_), 0);
}

TEST_F(InstallTest, Variant1KeepsThePassphrasesAndTakesTheNewIdentifier) {
    EXPECT_EQ(Install(dir_ / "PAD.new", phrase::kVariant1), 0);
    PhrContent c = FileContent();
    EXPECT_EQ(c.padId, record_.id);
    EXPECT_NE(c.padId, oldId_);
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(c.entries[e].used, content_.entries[e].used) << e;
        EXPECT_EQ(c.entries[e].value, content_.entries[e].value) << e;
    }
}

TEST_F(InstallTest, Variant1WithTheSameIdentifierLeavesTheFileAlone) {
    std::vector<uint8_t> before = ReadBytes(dir_ / "vel.phr");
    // Installing the PAD that is already loaded keeps its identifier, so not one byte of vel.phr
    // changes.
    EXPECT_EQ(Install(dir_ / "PAD", phrase::kVariant1), 0);
    EXPECT_EQ(ReadBytes(dir_ / "vel.phr"), before);
}

TEST_F(InstallTest, PadThatDoesNotLoad) {
    std::vector<uint8_t> before = ReadBytes(dir_ / "vel.phr");
    // One byte short of a full PAD, so loading it fails on size.
    test::WriteSeededPad(dir_ / "PAD.short", 4, test::kFullPadSize - 1);
    const struct {
        std::string name;
        std::string message;
    } cases[] = {{"PAD.missing", "<74>"}, {"PAD.short", "<76>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Install(dir_ / c.name, phrase::kVariant2), 51);
        // The detail is the PAD path, two carriage returns, then the message: "<74>" for a missing
        // file, "<76>" for a short one.
        EXPECT_EQ(detail_, (dir_ / c.name).string() + "\r\r" + c.message);
        EXPECT_EQ(record_.id, oldId_);
    }
    EXPECT_EQ(ReadBytes(dir_ / "vel.phr"), before);
}

TEST_F(InstallTest, Variant2WithARefusedPassphrase) {
    std::vector<uint8_t> before = ReadBytes(dir_ / "vel.phr");
    const struct {
        std::string passphrase;
        std::string detail;
    } cases[] = {{"\xE2\x98\x83", "<93>"}, {"", "<91 1>"}};
    for (const auto& c : cases) {
        ASSERT_EQ(passphrase_.Set(c.passphrase), 0);
        EXPECT_EQ(Install(dir_ / "PAD.new", phrase::kVariant2), 51);
        // A Unicode refusal gives "<93>"; the empty passphrase gives the too-short message with
        // "##" filled in as "1".
        EXPECT_EQ(detail_, c.detail);
    }
    EXPECT_EQ(ReadBytes(dir_ / "vel.phr"), before);
}

TEST_F(InstallTest, Variant2WithoutACheckValue) {
    ASSERT_EQ(passphrase_.Set("abc"), 0);
    ASSERT_EQ(engine_.ReleaseWorkingMemory(), 1);
    // No working memory: the PAD cannot even be read.
    EXPECT_EQ(Install(dir_ / "PAD.new", phrase::kVariant2), 51);
    // Without working memory the failure reads the same as a short PAD file, "<76>".
    EXPECT_EQ(detail_, (dir_ / "PAD.new").string() + "\r\r<76>");
}

TEST_F(InstallTest, SaveFailuresNameTheFileAndTheError) {
    std::vector<uint8_t> before = ReadBytes(dir_ / "vel.phr");
    ASSERT_EQ(passphrase_.Set("abc"), 0);
    // The detail names vel.phr, then messages 78 and 72, then the text of error 61.
    const std::string expected =
        (dir_ / "vel.phr").string() + "\r\r<78>\r\r<72>" + std::string(ErrorText(61));
    for (int32_t option : {phrase::kVariant1, phrase::kVariant2}) {
        SCOPED_TRACE(option);
        Status s = 0;
        {
            // Lowers the process's file size limit while the install runs, so saving vel.phr
            // fails; the braces end the limit before the checks below.
            FileSizeLimit limit(40);
            s = Install(dir_ / "PAD.new", option);
        }
        EXPECT_EQ(s, 51);
        EXPECT_EQ(detail_, expected);
        EXPECT_EQ(ReadBytes(dir_ / "vel.phr"), before);
        // A failed save leaves no temporary file beside vel.phr.
        EXPECT_EQ(test::ListNames(dir_.path()),
                  (std::vector<std::string>{"PAD", "PAD.new", "vel.phr"}));
    }
}

TEST_F(InstallTest, UnknownSizeOptionChangesNothing) {
    std::vector<uint8_t> before = ReadBytes(dir_ / "vel.phr");
    // 1103 is not a known option, so the install fails with a fixed text that does not come from
    // the catalogue.
    EXPECT_EQ(Install(dir_ / "PAD.new", 1103), 51);
    EXPECT_EQ(detail_, "Illegal function call");
    EXPECT_EQ(ReadBytes(dir_ / "vel.phr"), before);
}

}  // namespace
}  // namespace keymill
