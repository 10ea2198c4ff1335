/*
 * Checks how version resources are read from executables that PeWriter builds in memory.
 * C_FILE_VERSION_INFO loads a named file and reports 1 or 0 with LastStatus. It picks a
 * translation from the translation table, a requested language or the string-table keys, and
 * exposes that translation's texts and the fixed version numbers. ParseVersionInfoBlock and
 * ReadVersionResource are also called directly, on a block alone and on a whole image. The hostile
 * tests patch bytes at offsets fixed by the writer's layout, cut images short and mutate them at
 * random, and only require a status that is never positive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/FileVersionInfo.h"
#include "tests/support/TempDir.h"
#include "tools/pe/PeWriter.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteBytes;

// The description value is UTF-8 and contains one two-byte sequence.
const std::string kGermanDescription = "Tessarin-Encryption Verschl\xC3\xBCsselung";
const std::string kEnglishDescription = "Tessarin-Encryption Software";

class FileVersionInfoTest : public ::testing::Test {
protected:
    // Each call overwrites the same file and reloads it into the shared reader, so the result of a
    // later load replaces an earlier one.
    int32_t LoadImage(const std::vector<uint8_t>& image) {
        WriteBytes(dir / "vel.exe", image);
        info.SetFileName(dir / "vel.exe");
        return info.Load();
    }

    TempDir dir;
    C_FILE_VERSION_INFO info;
};

TEST_F(FileVersionInfoTest, EnglishHost) {
    // Both PE32 and PE32+ images must give the same results.
    for (pe::ImageFormat format : {pe::ImageFormat::kPe32, pe::ImageFormat::kPe32Plus}) {
        ASSERT_EQ(LoadImage(pe::ImageWithVersion(pe::HostRecord(2, 4), format)), 1);
        EXPECT_EQ(info.LastStatus(), err::kOk);
        // The translation is the language and the code page as eight upper-case hex digits: 0x0409
        // and 1200 (0x04B0) give "040904B0".
        EXPECT_EQ(info.Translation(), "040904B0");
        EXPECT_EQ(info.Translations(), (std::vector<VersionTranslation>{{0x0409, 1200}}));
        EXPECT_EQ(info.FileDescription(), kEnglishDescription);
        EXPECT_EQ(info.InternalName(), "Tessarin");
        EXPECT_EQ(info.OriginalFilename(), "vel.exe");
        EXPECT_EQ(info.ProductName(), "Tessarin");
        EXPECT_EQ(info.FileVersion(), "2.4.0.0");
        EXPECT_EQ(info.ProductVersion(), "2.4.0.0");
        // Values the record lacks come back as empty strings.
        EXPECT_EQ(info.Comments(), "");
        EXPECT_EQ(info.System(), "");
        EXPECT_EQ(info.FileVersionNumbers(), (std::array<uint16_t, 4>{2, 4, 0, 0}));
        EXPECT_EQ(info.ProductVersionNumbers(), (std::array<uint16_t, 4>{2, 4, 0, 0}));
    }
}

TEST_F(FileVersionInfoTest, GermanOnlyHost) {
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(pe::HostRecord(2, 3, 0x0407))), 1);
    // Code page 1252 is 0x04E4, hence "040704E4".
    EXPECT_EQ(info.Translation(), "040704E4");
    EXPECT_EQ(info.FileDescription(), kGermanDescription);
    EXPECT_EQ(info.FileVersionNumbers()[1], 3);
}

// The translation table names English, but only German texts exist: the
// first load finds no description, the German retry does.
TEST_F(FileVersionInfoTest, GermanRetryFindsTextsTheTranslationTableMisses) {
    pe::VersionRecord record = pe::HostRecord(2, 4, 0x0407);
    // The table names 0x0409, but the only string table is keyed for 0x0407.
    record.translations = {{0x0409, 1200}};
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(record)), 1);
    EXPECT_EQ(info.Translation(), "040904B0");
    // A plain Load keeps the table's translation and finds no description; the version numbers
    // come from the fixed part and are still read.
    EXPECT_EQ(info.FileDescription(), "");
    EXPECT_EQ(info.FileVersionNumbers()[0], 2);

    C_FILE_VERSION_INFO retried;
    retried.SetFileName(dir / "vel.exe");
    // The retry switches to the German key and finds the texts the first pass missed.
    ASSERT_EQ(retried.LoadWithGermanRetry(), 1);
    EXPECT_EQ(retried.Translation(), "040704E4");
    EXPECT_EQ(retried.FileDescription(), kGermanDescription);
    EXPECT_EQ(retried.OriginalFilename(), "vel.exe");
}

TEST_F(FileVersionInfoTest, SeveralTranslations) {
    pe::VersionRecord record = pe::HostRecord(2, 4, 0x0409);
    pe::VersionRecord german = pe::HostRecord(2, 4, 0x0407);
    record.stringTables.push_back(german.stringTables.front());
    record.translations = {{0x0409, 1200}, {0x0407, 1252}};
    WriteBytes(dir / "vel.exe", pe::ImageWithVersion(record));

    struct Case {
        std::optional<uint16_t> language;
        const char* translation;
        std::string description;
    } cases[] = {
        {std::nullopt, "040904B0", kEnglishDescription},
        {0x0407, "040704E4", kGermanDescription},
        {0x0409, "040904B0", kEnglishDescription},
        {0x040C, "040C04B0", ""},  // no French texts: empty values, but a record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        C_FILE_VERSION_INFO reader;
        reader.SetFileName(dir / "vel.exe");
        if (c.language) {
            reader.SetLanguage(*c.language);
        }
        ASSERT_EQ(reader.Load(), 1);
        EXPECT_EQ(reader.Translation(), c.translation);
        EXPECT_EQ(reader.FileDescription(), c.description);
        // The full translation table is kept whatever language was asked for.
        EXPECT_EQ(reader.Translations().size(), 2u);
    }
}

TEST_F(FileVersionInfoTest, TableKeysMatchInAnyCaseAndMissingTranslationTableFallsBack) {
    pe::VersionRecord lower = pe::HostRecord(2, 4);
    // A lower-case key still matches, and Translation is still reported in upper case.
    lower.stringTables.front().key = "040904b0";  // as many resource compilers write it
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(lower)), 1);
    EXPECT_EQ(info.FileDescription(), kEnglishDescription);
    EXPECT_EQ(info.Translation(), "040904B0");

    pe::VersionRecord noTable = pe::HostRecord(2, 3, 0x0407);
    // Without a translation table the translation comes from the string-table key.
    noTable.translations.clear();
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(noTable)), 1);
    EXPECT_TRUE(info.Translations().empty());
    EXPECT_EQ(info.Translation(), "040704E4");
    EXPECT_EQ(info.FileDescription(), kGermanDescription);
}

TEST_F(FileVersionInfoTest, AStringTableKeyThatIsNoTranslationIsPassedOver) {
    // Without a translation table the keys are all there is; a damaged one
    // ("040\u3d3704E4" came out of a mutated host) is never handed on.
    for (const char* damaged : {"040\xe3\xb4\xb7"
                                "04E4",
                                "0407", "040704E4X", "0407 4E4"}) {
        SCOPED_TRACE(damaged);
        pe::VersionRecord record = pe::HostRecord(2, 4, 0x0407);
        record.translations.clear();
        record.stringTables.front().key = damaged;
        ASSERT_EQ(LoadImage(pe::ImageWithVersion(record)), 1);
        EXPECT_EQ(info.Translation(), "");
        EXPECT_EQ(info.FileDescription(), "");

        // A good table after the damaged one is the one used.
        record.stringTables.push_back(pe::HostRecord(2, 4).stringTables.front());
        ASSERT_EQ(LoadImage(pe::ImageWithVersion(record)), 1);
        EXPECT_EQ(info.Translation(), "040904B0");
        EXPECT_EQ(info.FileDescription(), kEnglishDescription);

        // Asked for a language, a damaged key of that language is no match either.
        WriteBytes(dir / "german.exe", pe::ImageWithVersion(record));
        C_FILE_VERSION_INFO german;
        german.SetFileName(dir / "german.exe");
        german.SetLanguage(0x0407);
        ASSERT_EQ(german.Load(), 1);
        // With 0x0407 asked for, the damaged German key is skipped and the English table is not
        // used in its place, so the description stays empty.
        EXPECT_EQ(german.FileDescription(), "");
    }
}

TEST_F(FileVersionInfoTest, LongValuesAreCutTo255Characters) {
    pe::VersionRecord record = pe::HostRecord(2, 4);
    std::string umlauts;
    // 300 two-byte characters make 600 bytes. Cutting to 255 characters keeps 510 bytes, so the
    // cut is counted in characters, not bytes.
    for (int i = 0; i < 300; ++i) umlauts += "\xC3\xB6";
    record.stringTables.front().values.emplace_back("Comments", umlauts);
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(record)), 1);
    EXPECT_EQ(info.Comments(), umlauts.substr(0, 2 * 255));
}

TEST_F(FileVersionInfoTest, FilesWithoutARecordAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Status status;
    } cases[] = {
        {"empty", {}, version_error::kNotExecutable},
        {"text", std::vector<uint8_t>(200, 'x'), version_error::kNotExecutable},
        {"no resources", pe::ImageWithoutResources(), version_error::kNoVersionRecord},
        {"no resources 64", pe::ImageWithoutResources(pe::ImageFormat::kPe32Plus),
         version_error::kNoVersionRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadImage(c.bytes), 0);
        EXPECT_EQ(info.LastStatus(), c.status);
        EXPECT_EQ(info.FileDescription(), "");
        EXPECT_EQ(info.Translation(), "");
    }

    // A missing file and a directory give different statuses.
    info.SetFileName(dir / "missing.exe");
    EXPECT_EQ(info.Load(), 0);
    EXPECT_EQ(info.LastStatus(), err::kFileNotFound);

    info.SetFileName(dir.path());
    EXPECT_EQ(info.Load(), 0);
    EXPECT_EQ(info.LastStatus(), err::kPathFileAccess);

    // A failed load forgets what an earlier one found.
    ASSERT_EQ(LoadImage(pe::ImageWithVersion(pe::HostRecord(2, 4))), 1);
    // After a failed load the texts are empty and the version numbers are zero.
    EXPECT_EQ(LoadImage(pe::ImageWithoutResources()), 0);
    EXPECT_EQ(info.ProductName(), "");
    EXPECT_EQ(info.FileVersionNumbers()[0], 0);
}

TEST_F(FileVersionInfoTest, OversizedFileIsNotRead) {
    WriteBytes(dir / "vel.exe", pe::ImageWithVersion(pe::HostRecord(2, 4)));
    // One byte over kMaxExecutableSize is refused before parsing; resize_file pads the file with
    // zeros.
    fs::resize_file(dir / "vel.exe", kMaxExecutableSize + 1);
    info.SetFileName(dir / "vel.exe");
    EXPECT_EQ(info.Load(), 0);
    EXPECT_EQ(info.LastStatus(), version_error::kTooLarge);
}

TEST(VersionInfoBlock, ParsesTheBlockAlone) {
    pe::VersionRecord record = pe::HostRecord(2, 3, 0x0407);
    // 65535, the largest 16-bit part, must survive parsing.
    record.fileVersion = {2, 3, 17, 65535};
    record.productVersion = {2, 3, 0, 1};
    std::vector<uint8_t> block = pe::VersionInfoBlock(record);
    VersionResource parsed;
    ASSERT_EQ(ParseVersionInfoBlock(block, parsed), err::kOk);
    EXPECT_EQ(parsed.fileVersion, (std::array<uint16_t, 4>{2, 3, 17, 65535}));
    EXPECT_EQ(parsed.productVersion, (std::array<uint16_t, 4>{2, 3, 0, 1}));
    ASSERT_EQ(parsed.stringTables.size(), 1u);
    EXPECT_EQ(parsed.stringTables[0].key, "040704E4");
    EXPECT_EQ(parsed.stringTables[0].values.size(), 8u);

    // The block starts with three 16-bit fields (length, value length, type), so byte 6 is the
    // first key character.
    block[6] = 'X';  // the root key must be VS_VERSION_INFO
    EXPECT_EQ(ParseVersionInfoBlock(block, parsed), version_error::kDamagedRecord);
}

// ---- Hostile and damaged files --------------------------------------------------

uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
    // Little-endian. The top byte is widened to uint32_t before the 24-bit shift, so the shift
    // happens in an unsigned type.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
void Set16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where the fixture writer puts things: PE header at 0x80, the section table
// after a 224-byte optional header, the resource section at file offset
// 0x200 with three directories of one entry each, the data entry at +72 and
// the version block at +88.
constexpr std::size_t kPe = 0x80;
// The 4-byte PE signature plus the 20-byte file header.
constexpr std::size_t kOptional = kPe + 24;
// 224 bytes is the size of a PE32 optional header.
constexpr std::size_t kSection = kOptional + 224;
constexpr std::size_t kRes = 0x200;
constexpr std::size_t kBlock = kRes + 88;

// Reads from a buffer of exactly the file's size, so the address sanitizer
// sees any read past the end.
Status Parse(const std::vector<uint8_t>& image) {
    // The copy is asked to hold exactly the image's bytes, so reading even one byte too far leaves
    // the allocation.
    std::vector<uint8_t> exact(image);
    exact.shrink_to_fit();
    VersionResource out;
    return ReadVersionResource(exact, out);
}

TEST(HostileImage, DamagedStructuresAreRefused) {
    const std::vector<uint8_t> good = pe::ImageWithVersion(pe::HostRecord(2, 4));
    ASSERT_EQ(Parse(good), err::kOk);
    // Data directories start 96 bytes into the PE32 optional header and are 8 bytes each, so +16
    // is directory 2, the resources. This confirms the layout the offsets assume.
    ASSERT_EQ(Get32(good, kOptional + 96 + 16), 0x1000u);  // resource directory RVA

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
        Status status;
    } cases[] = {
        {"no MZ", [](auto& b) { b[0] = 'N'; }, version_error::kNotExecutable},
        {"header offset past the end", [](auto& b) { Set32(b, 0x3C, 0xFFFFFFF0u); },
         version_error::kNotExecutable},
        {"no PE signature", [](auto& b) { b[kPe + 1] = 'X'; }, version_error::kNotExecutable},
        {"unknown optional magic", [](auto& b) { Set16(b, kOptional, 0x0107); },
         version_error::kNotExecutable},
        {"optional header too short", [](auto& b) { Set16(b, kPe + 20, 64); },
         version_error::kNotExecutable},
        {"optional header past the end", [](auto& b) { Set16(b, kPe + 20, 0xFFFF); },
         version_error::kNotExecutable},
        {"two data directories", [](auto& b) { Set32(b, kOptional + 92, 2); },
         version_error::kNoVersionRecord},
        {"countless sections", [](auto& b) { Set16(b, kPe + 6, 0xFFFF); },
         version_error::kNotExecutable},
        {"resources outside every section", [](auto& b) { Set32(b, kOptional + 96 + 16, 0x9000); },
         version_error::kNoVersionRecord},
        {"section raw data past the end", [](auto& b) { Set32(b, kSection + 20, 0x7FFFFFF0); },
         version_error::kNoVersionRecord},
        {"section raw size huge", [](auto& b) { Set32(b, kSection + 16, 0xFFFFFFFFu); },
         err::kOk},  // cut at the end of the file, the record is still whole
        {"countless directory entries", [](auto& b) { Set16(b, kRes + 14, 0xFFFF); },
         version_error::kDamagedRecord},
        {"no version type", [](auto& b) { Set32(b, kRes + 16, 3); },
         version_error::kNoVersionRecord},
        {"subdirectory past the end", [](auto& b) { Set32(b, kRes + 20, 0x8FFFFFF0u); },
         version_error::kDamagedRecord},
        {"directory loop", [](auto& b) { Set32(b, kRes + 24 + 20, 0x80000000u); },
         version_error::kDamagedRecord},
        {"data entry past the end", [](auto& b) { Set32(b, kRes + 48 + 20, 0x7FFFFFF0); },
         version_error::kDamagedRecord},
        {"data larger than its section", [](auto& b) { Set32(b, kRes + 76, 0x10000); },
         version_error::kDamagedRecord},
        {"data RVA outside", [](auto& b) { Set32(b, kRes + 72, 0x50000); },
         version_error::kDamagedRecord},
        {"block longer than its data", [](auto& b) { Set16(b, kBlock, 0xFFF0); },
         version_error::kDamagedRecord},
        {"block shorter than a header", [](auto& b) { Set16(b, kBlock, 4); },
         version_error::kDamagedRecord},
        {"key without terminator",
         [](auto& b) {
             // Reads the block's length, then overwrites everything from the key onward with 'A'
             // so the key has no zero terminator.
             uint16_t length = static_cast<uint16_t>(b[kBlock] | (b[kBlock + 1] << 8));
             for (std::size_t i = kBlock + 6; i < kBlock + length; ++i) b[i] = 'A';
         },
         version_error::kDamagedRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = good;
        c.patch(image);
        EXPECT_EQ(Parse(image), c.status);
    }
}

TEST(HostileImage, EveryTruncationIsSafe) {
    const std::vector<uint8_t> good = pe::ImageWithVersion(pe::HostRecord(2, 4));
    std::size_t blockEnd = 0;
    // Tries every length shorter than the whole image, including zero.
    for (std::size_t size = 0; size < good.size(); ++size) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        Status s = Parse(cut);
        // Records the first length at which the parse succeeds.
        if (s == err::kOk && blockEnd == 0) {
            blockEnd = size;
        }
        // A cut image must give success or a refusal, never a positive status.
        EXPECT_LE(s, 0) << size;
    }
    // Whole from the end of the version block on, refused before it.
    VersionResource full;
    ASSERT_EQ(ReadVersionResource(good, full), err::kOk);
    // Success only starts once the cut reaches past the start of the version block.
    EXPECT_GT(blockEnd, kBlock);
}

TEST(HostileImage, RandomMutationsNeverCrash) {
    pe::VersionRecord record = pe::HostRecord(2, 4, 0x0409);
    record.stringTables.push_back(pe::HostRecord(2, 4, 0x0407).stringTables.front());
    record.translations = {{0x0409, 1200}, {0x0407, 1252}};
    const std::vector<uint8_t> good = pe::ImageWithVersion(record);
    // The interesting bytes lie in the headers and the resource section.
    const std::size_t end = kRes + pe::VersionInfoBlock(record).size() + 88;
    // A fixed seed makes every run use the same mutations.
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<std::size_t> where(0, end - 1);
    std::uniform_int_distribution<int> count(1, 6);
    std::uniform_int_distribution<int> byte(0, 255);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> image = good;
        for (int k = count(gen); k > 0; --k) {
            std::size_t at = where(gen);
            // Half the time an extreme value, which reaches the far checks.
            image[at] = round % 2 == 0 ? static_cast<uint8_t>(byte(gen)) : uint8_t{0xFF};
        }
        // Every seventh round also cuts the image to a random length below end.
        if (round % 7 == 0) {
            image.resize(where(gen));
        }
        Status s = Parse(image);
        EXPECT_LE(s, 0);
        accepted += s == err::kOk ? 1 : 0;
    }
    // Most single-byte changes hit texts and padding, which a reader accepts.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace keymill
