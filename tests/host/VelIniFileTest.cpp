/*
 * Exercises C_VEL_INIFILE reading a settings file into a connected C_VEL_INI_DATA, and the rules
 * the data object keeps on its own. The fixture initialises the data and connects the reader once.
 * Each load then writes vel.ini into a temporary folder, points the reader at it and calls Load,
 * which starts again from the defaults. Only key=value lines above a [Favorites] header are
 * applied, and without that header none are. The results must match whether the file is UTF-16LE
 * with or without a byte-order mark, or Windows-1252.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/TextEncoding.h"
#include "host/VelIniFile.h"
#include "tests/support/TempDir.h"

namespace keymill {
namespace {

using test::TempDir;
using test::WriteBytes;

enum class Encoding { kUtf16WithBom, kUtf16WithoutBom, kAnsi };

// Windows-1252 output is the UTF-8 converted character by character into single bytes. UTF-16
// output gets the FF FE byte-order mark only for kUtf16WithBom.
std::vector<uint8_t> Encode(const std::string& utf8, Encoding encoding) {
    if (encoding == Encoding::kAnsi) {
        std::optional<std::string> ansi = Utf8ToWindows1252(utf8);
        EXPECT_TRUE(ansi.has_value());
        return std::vector<uint8_t>(ansi->begin(), ansi->end());
    }
    std::vector<uint8_t> bytes;
    if (encoding == Encoding::kUtf16WithBom) {
        bytes = {0xFF, 0xFE};
    }
    std::vector<uint8_t> wide = Utf8ToUtf16Le(utf8);
    bytes.insert(bytes.end(), wide.begin(), wide.end());
    return bytes;
}

// Lines joined with CR LF, as the host writes them.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

class VelIniFileTest : public ::testing::Test {
protected:
    VelIniFileTest() {
        // Phrase length bounds of 6 to 64 are what the PhraseMinLen tests rely on. A link label
        // limit of 0 means the 64-character limit shown in LinkLabelIsCleaned.
        data.Initialize("Tessarin", 0, -1, 6, 64, 0);
        // Load refuses with kObject unless initialised data is connected, so this must come before
        // any load.
        reader.Connect(&data);
    }

    // Every call rewrites the same vel.ini and sets detect mode again, so nothing from an earlier
    // file survives.
    Status LoadBytes(const std::vector<uint8_t>& bytes) {
        WriteBytes(dir / "vel.ini", bytes);
        reader.SetFile(dir / "vel.ini", C_VEL_INIFILE::kModeDetect);
        return reader.Load();
    }
    Status LoadText(const std::string& utf8, Encoding encoding = Encoding::kUtf16WithBom) {
        return LoadBytes(Encode(utf8, encoding));
    }

    void ExpectAllDefaultsExcept(std::initializer_list<VelIniKey> changed) {
        // Walks the keys by index, which relies on VelIniKey values running from 0 to
        // kVelIniKeyCount - 1.
        for (int i = 0; i < kVelIniKeyCount; ++i) {
            auto key = static_cast<VelIniKey>(i);
            if (std::find(changed.begin(), changed.end(), key) == changed.end()) {
                EXPECT_EQ(data.Integer(key), VelIniKeyDefault(key)) << VelIniKeyName(key);
            }
        }
    }

    TempDir dir;
    // The reader holds a pointer to this object from Connect. Because it is declared before
    // reader, it is destroyed after it.
    C_VEL_INI_DATA data;
    C_VEL_INIFILE reader;
};

// "Tessarin für Ärzte" with characters a link name may not hold.
const std::string kSettings = Lines({
    "; Tessarin settings",
    "  EncryptKeyLen=24  ",
    "LinkLabel=Tessarin f\xC3\xBCr \xC3\x84rzte: \"B\xC3\xBCro\"",
    "PhraseMinLen=10",
    "Language=0",
    "ViewSplash=0 (off)",
    "FavWinWidth=-300",
    "[Favorites]",
    "Language=1",
    "C:\\Users\\J\xC3\xBCrgen\\Dokumente",
});

TEST_F(VelIniFileTest, ReadsEveryEncodingAlike) {
    for (Encoding encoding : {Encoding::kUtf16WithBom, Encoding::kUtf16WithoutBom, Encoding::kAnsi}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        ASSERT_EQ(LoadText(kSettings, encoding), err::kOk);
        EXPECT_TRUE(reader.Loaded());
        EXPECT_EQ(data.Integer(VelIniKey::EncryptKeyLen), 24);
        // The colon and both quotes are replaced by underscores, so ': "Büro"' becomes '_ _Büro_'.
        EXPECT_EQ(data.LinkLabel(), "Tessarin f\xC3\xBCr \xC3\x84rzte_ _B\xC3\xBCro_");
        EXPECT_EQ(data.PhraseMinLen(), 10);
        EXPECT_EQ(data.Language(), 0);  // the line below the header does not count
        EXPECT_EQ(data.Integer(VelIniKey::ViewSplash), 0);
        EXPECT_EQ(data.Integer(VelIniKey::FavWinWidth), -300);
        // LinkLabel is not a VelIniKey, so it is checked above rather than in this sweep.
        ExpectAllDefaultsExcept({VelIniKey::EncryptKeyLen, VelIniKey::PhraseMinLen,
                                 VelIniKey::Language, VelIniKey::ViewSplash,
                                 VelIniKey::FavWinWidth});
    }
}

TEST_F(VelIniFileTest, EncodingIsDecidedByByteOrderMarkOrZeroBytes) {
    EXPECT_TRUE(LooksLikeUtf16Le(std::vector<uint8_t>{0xFF, 0xFE}.data(), 2));
    // A zero among the first two bytes alone does not decide it.
    const uint8_t zeroSecond[] = {'a', 0, 'b', 'c'};
    EXPECT_FALSE(LooksLikeUtf16Le(zeroSecond, sizeof zeroSecond));
    const uint8_t zeroThird[] = {'a', 'b', 0, 'c'};
    // A zero as the third byte does decide it for UTF-16.
    EXPECT_TRUE(LooksLikeUtf16Le(zeroThird, sizeof zeroThird));
    // Windows-1252 text with umlauts has no zero byte and stays ANSI.
    std::vector<uint8_t> ansi = Encode(kSettings, Encoding::kAnsi);
    EXPECT_FALSE(LooksLikeUtf16Le(ansi.data(), ansi.size()));
    // 0xFC is the Windows-1252 ü, which proves the sample holds bytes above 0x7F and still has no
    // zero byte.
    EXPECT_NE(std::find(ansi.begin(), ansi.end(), uint8_t{0xFC}), ansi.end());
}

TEST_F(VelIniFileTest, WithoutFavoritesHeaderEverySettingKeepsItsDefault) {
    ASSERT_EQ(LoadText(Lines({"Language=1", "EncryptKeyLen=32", "LinkLabel=Mine"})), err::kOk);
    EXPECT_EQ(data.Language(), -1);
    EXPECT_EQ(data.LinkLabel(), "Tessarin");
    ExpectAllDefaultsExcept({});
}

TEST_F(VelIniFileTest, HeaderIsFoundByItsFirstElevenCharactersInAnyCase) {
    // "[Favorites]" is eleven characters long. Text after them, or a leading UTF-8 byte-order
    // mark, does not stop the match.
    for (const char* header : {"[Favorites]", "[FAVORITES]", "[favorites] 3", "\xEF\xBB\xBF[Favorites]"}) {
        SCOPED_TRACE(header);
        ASSERT_EQ(LoadText(Lines({"Language=1", header, "Language=2"})), err::kOk);
        // The result is 1, not 2, because the Language line below the header is not applied.
        EXPECT_EQ(data.Language(), 1);
    }
    // Not a header: the settings above it stay unused.
    for (const char* notHeader : {"[Favorite]", "Favorites", "; [Favorites]", "x[Favorites]"}) {
        SCOPED_TRACE(notHeader);
        ASSERT_EQ(LoadText(Lines({"Language=1", notHeader})), err::kOk);
        // -1 is the Language default left by Initialize.
        EXPECT_EQ(data.Language(), -1);
    }
}

TEST_F(VelIniFileTest, LinesAreMatchedExactly) {
    struct Case {
        const char* line;
        int32_t language;
    } cases[] = {
        {"Language=3", 3},
        {"  Language=3\t", 3},
        {"Language=  4  ", 4},
        {"language=3", -1},        // keys match with case
        {"LANGUAGE=3", -1},
        {"Language =3", -1},       // the key runs up to and including "="
        {"Language=", -1},         // an empty value is ignored
        {"Language=   ", -1},
        {";Language=3", -1},       // comment
        {"Language", -1},          // no "="
        {"Language=5abc", 5},      // text after the number is ignored
        {"Language=abc", 0},       // no number gives 0
        {"Language=-1", -1},
        {"Language=+2", 2},
        {"Language=99999999999", 2147483647},
        {"Language=-99999999999", -2147483647 - 1},
        {"\xEF\xBB\xBF Language=2", 2},  // byte-order mark on the line, then blanks
        {"Language=1=2", 1},
    };
    // Cases yielding -1 leave the default in place. 99999999999 and its negative clamp to the
    // int32 limits, and in 'Language=1=2' the number ends at the second '='.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The header follows so that the tested line is applied at all.
        ASSERT_EQ(LoadText(Lines({c.line, "[Favorites]"})), err::kOk);
        EXPECT_EQ(data.Language(), c.language);
    }
}

TEST_F(VelIniFileTest, LaterLineWinsAndEmptyValueKeepsEarlierOne) {
    // Language=3 overrides 2, and the empty Language= that follows is skipped rather than clearing
    // it.
    ASSERT_EQ(LoadText(Lines({"Language=2", "Language=3", "Language=", "[Favorites]"})),
              err::kOk);
    EXPECT_EQ(data.Language(), 3);
}

TEST_F(VelIniFileTest, EveryLoadStartsFromTheDefaults) {
    ASSERT_EQ(LoadText(Lines({"Language=2", "EncryptKeyLen=40", "[Favorites]"})), err::kOk);
    // The second load does not mention Language, so it must fall back to -1 instead of keeping the
    // 2 from the first load.
    ASSERT_EQ(LoadText(Lines({"EncryptKeyLen=20", "[Favorites]"})), err::kOk);
    EXPECT_EQ(data.Language(), -1);
    EXPECT_EQ(data.Integer(VelIniKey::EncryptKeyLen), 20);
}

TEST_F(VelIniFileTest, LineFeedOnlyLinesAreReadToo) {
    // A lone LF ends the first line and a lone CR ends the second. The text is still stored as
    // UTF-16 with a byte-order mark.
    ASSERT_EQ(LoadText("Language=4\nEncryptKeyLen=12\r[Favorites]\n"), err::kOk);
    EXPECT_EQ(data.Language(), 4);
    EXPECT_EQ(data.Integer(VelIniKey::EncryptKeyLen), 12);
}

TEST_F(VelIniFileTest, PhraseMinLenOutsideItsBoundsBecomesSix) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {{"3", 6}, {"100", 6}, {"5", 6}, {"65", 6}, {"6", 6}, {"64", 64}, {"12", 12}};
    // Any value outside 6 to 64 is replaced by 6, the lower bound, rather than clamped to the
    // nearer bound, so 100 and 65 also give 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(LoadText(Lines({(std::string("PhraseMinLen=") + c.value).c_str(),
                                  "[Favorites]"})),
                  err::kOk);
        EXPECT_EQ(data.PhraseMinLen(), c.expected);
        EXPECT_EQ(data.PhraseMaxLen(), 64);
    }
}

TEST_F(VelIniFileTest, LoadRefusals) {
    // This reader was never connected to data, so Load refuses with kObject.
    C_VEL_INIFILE lonely;
    lonely.SetFile(dir / "vel.ini", C_VEL_INIFILE::kModeDetect);
    EXPECT_EQ(lonely.Load(), err::kObject);

    C_VEL_INI_DATA uninitialised;
    lonely.Connect(&uninitialised);
    EXPECT_EQ(lonely.Load(), err::kObject);

    reader.SetFile("", C_VEL_INIFILE::kModeDetect);
    EXPECT_EQ(reader.Load(), err::kBadFileNameOrNumber);

    reader.SetFile(dir / "missing.ini", C_VEL_INIFILE::kModeDetect);
    EXPECT_EQ(reader.Load(), err::kFileNotFound);
    // A folder at the path also reports kFileNotFound.
    reader.SetFile(dir.path(), C_VEL_INIFILE::kModeDetect);
    EXPECT_EQ(reader.Load(), err::kFileNotFound);

    test::WriteText(dir / "vel.ini", "Language=1\r\n[Favorites]\r\n");
    // The file itself is readable, but mode 7 is rejected.
    reader.SetFile(dir / "vel.ini", 7);
    EXPECT_EQ(reader.Load(), err::kBadFileMode);
    EXPECT_FALSE(reader.Loaded());
}

TEST_F(VelIniFileTest, FileAboveTenMebibytesIsRefused) {
    std::filesystem::path path = dir / "vel.ini";
    test::WriteText(path, "Language=1\r\n[Favorites]\r\n");
    // resize_file pads with zero bytes, so the file is kMaxFileSize + 1 long whatever its text.
    std::filesystem::resize_file(path, C_VEL_INIFILE::kMaxFileSize + 1);
    reader.SetFile(path, C_VEL_INIFILE::kModeDetect);
    EXPECT_EQ(reader.Load(), C_VEL_INIFILE::kFileTooLarge);

    // Exactly the limit is still read (the zero padding makes it UTF-16, so
    // write the settings that way).
    std::vector<uint8_t> text = Encode(Lines({"Language=2", "[Favorites]"}), Encoding::kUtf16WithBom);
    WriteBytes(path, text);
    std::filesystem::resize_file(path, C_VEL_INIFILE::kMaxFileSize);
    // The SetFile call above still holds, so Load reads the rewritten file. The zero padding lies
    // below the header, where lines are not applied.
    EXPECT_EQ(reader.Load(), err::kOk);
    EXPECT_EQ(data.Language(), 2);
}

TEST_F(VelIniFileTest, ForcedModesIgnoreTheContent) {
    // In forced ANSI mode, the single Windows-1252 byte for Ä comes back as its two UTF-8 bytes.
    std::vector<uint8_t> ansi = Encode(Lines({"LinkLabel=\xC3\x84", "[Favorites]"}), Encoding::kAnsi);
    WriteBytes(dir / "vel.ini", ansi);
    reader.SetFile(dir / "vel.ini", C_VEL_INIFILE::kModeAnsi);
    ASSERT_EQ(reader.Load(), err::kOk);
    EXPECT_EQ(data.LinkLabel(), "\xC3\x84");

    WriteBytes(dir / "vel.ini", Encode(Lines({"Language=3", "[Favorites]"}), Encoding::kUtf16WithoutBom));
    reader.SetFile(dir / "vel.ini", C_VEL_INIFILE::kModeUtf16);
    ASSERT_EQ(reader.Load(), err::kOk);
    EXPECT_EQ(data.Language(), 3);
}

TEST(VelIniData, InitialisationFixesNameBoundsAndDefaults) {
    C_VEL_INI_DATA data;
    EXPECT_FALSE(data.IsInitialized());
    // An empty name falls back to the default program name. Bounds given as 64 and 6 are put in
    // order as 6 to 64.
    data.Initialize("", 0, -1, 64, 6, 0);
    EXPECT_TRUE(data.IsInitialized());
    EXPECT_EQ(data.ProgramName(), "Tessarin");
    EXPECT_EQ(data.LinkLabel(), "Tessarin");
    EXPECT_EQ(data.PhraseLengthLowerBound(), 6);
    EXPECT_EQ(data.PhraseLengthUpperBound(), 64);
    EXPECT_EQ(data.PhraseMinLen(), 6);
    EXPECT_EQ(data.PhraseMaxLen(), 64);
    EXPECT_EQ(data.Language(), -1);
    EXPECT_EQ(data.Integer(VelIniKey::EncryptKeyLen), 16);
    EXPECT_EQ(data.Integer(VelIniKey::FavWinHeight), 120);
}

TEST(VelIniData, PhraseLengthSettersIgnoreValuesOutsideTheBounds) {
    C_VEL_INI_DATA data;
    data.Initialize("Tessarin", 0, -1, 6, 64, 0);
    data.SetPhraseMinLen(3);
    data.SetPhraseMaxLen(65);
    EXPECT_EQ(data.PhraseMinLen(), 6);
    EXPECT_EQ(data.PhraseMaxLen(), 64);
    data.SetPhraseMinLen(40);
    data.SetPhraseMaxLen(20);
    // Inside the bounds, each setter takes its value even when the minimum exceeds the maximum.
    EXPECT_EQ(data.PhraseMinLen(), 40);
    EXPECT_EQ(data.PhraseMaxLen(), 20);
    // EnforcePhraseBounds swaps the crossed pair, giving 20 and 40.
    data.EnforcePhraseBounds();
    EXPECT_EQ(data.PhraseMinLen(), 20);
    EXPECT_EQ(data.PhraseMaxLen(), 40);
}

TEST(VelIniData, LinkLabelIsCleaned) {
    const std::string sixtyFive(65, 'x');
    // These are 70 two-byte characters; cut to 64 characters, they fill 128 bytes.
    const std::string umlauts70 = [] {
        std::string s;
        for (int i = 0; i < 70; ++i) s += "\xC3\xA4";
        return s;
    }();
    struct Case {
        int32_t maxLength;
        std::string input;
        std::string expected;
    } cases[] = {
        {0, "  My Tessarin  ", "My Tessarin"},
        {0, "   ", "Tessarin"},
        {0, "", "Tessarin"},
        {0, "a\\b/c:d*e?f<g>h|i\"j", "a_b_c_d_e_f_g_h_i_j"},
        {0, sixtyFive, std::string(64, 'x')},
        {0, umlauts70, umlauts70.substr(0, 128)},  // counted in characters, not bytes
        {10, "0123456789ABC", "0123456789"},
        {100, sixtyFive, std::string(64, 'x')},
        {-5, sixtyFive, std::string(64, 'x')},
        {3, "", "Tes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        C_VEL_INI_DATA data;
        // The second argument is the label length limit. With a limit of 3, even the program-name
        // fallback is cut to three letters.
        data.Initialize("Tessarin", c.maxLength, -1, 6, 64, 0);
        data.SetLinkLabel(c.input);
        EXPECT_EQ(data.LinkLabel(), c.expected);
    }
}

TEST(VelIniData, KeyNamesRoundTrip) {
    for (int i = 0; i < kVelIniKeyCount; ++i) {
        auto key = static_cast<VelIniKey>(i);
        // Each name maps back to its own key, so no two keys may share a name.
        EXPECT_EQ(VelIniKeyFromName(VelIniKeyName(key)), key);
    }
    EXPECT_EQ(VelIniKeyName(VelIniKey::MSG_EXCLUDED_SYSTEM_FILES), "MSG_EXCLUDED_SYSTEM_FILES");
    EXPECT_FALSE(VelIniKeyFromName("LinkLabel").has_value());
    EXPECT_FALSE(VelIniKeyFromName("language").has_value());
}

}  // namespace
}  // namespace keymill
