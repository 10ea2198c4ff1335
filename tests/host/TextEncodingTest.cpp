/*
 * Checks the conversions between UTF-8, UTF-16LE, Windows-1252 and decoded code points, including
 * round trips and how each one treats input it cannot represent.
 */
#include <gtest/gtest.h>

#include "host/TextEncoding.h"

namespace keymill {
namespace {

TEST(TextEncoding, Utf16LeRoundTripIncludingSurrogatePairs) {
    const std::string text = "PAD \xC3\xA4\xE2\x82\xAC \xF0\x9F\x94\x91";  // "PAD ä€ 🔑"
    std::vector<uint8_t> wide = Utf8ToUtf16Le(text);
    // The euro sign becomes AC 20, and the key symbol becomes the surrogate pair D83D DD11. Each
    // 16-bit unit is stored low byte first.
    const std::vector<uint8_t> expected = {'P', 0, 'A', 0, 'D', 0, ' ', 0, 0xE4, 0,
                                           0xAC, 0x20, ' ', 0, 0x3D, 0xD8, 0x11, 0xDD};
    EXPECT_EQ(wide, expected);
    EXPECT_EQ(Utf16LeToUtf8(wide.data(), wide.size()), text);
}

TEST(TextEncoding, LoneSurrogateAndOddByteAreHandled) {
    const uint8_t bytes[] = {0x00, 0xD8, 'a', 0, 'b'};
    // D800 is followed by 'a' rather than a low surrogate, so it gives one replacement character.
    // The trailing odd byte 'b' is dropped.
    EXPECT_EQ(Utf16LeToUtf8(bytes, sizeof bytes), "\xEF\xBF\xBD" "a");
}

TEST(TextEncoding, Windows1252BothWays) {
    struct Case {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"abc", "abc"},
        {"\xE2\x82\xAC", "\x80"},          // euro sign
        {"\xC3\xBC\xC3\x9F", "\xFC\xDF"},  // üß
        {"\xC5\xB8", "\x9F"},              // Ÿ
        {"\xC2\xA0", "\xA0"},
    };
    for (const auto& c : cases) {
        auto ansi = Utf8ToWindows1252(c.utf8);
        ASSERT_TRUE(ansi.has_value()) << c.utf8;
        EXPECT_EQ(*ansi, c.ansi);
        EXPECT_EQ(Windows1252ToUtf8(c.ansi), c.utf8);
    }
}

TEST(TextEncoding, CharactersOutsideTheCodePageAreRefused) {
    // One character outside the code page refuses the whole string.
    for (const char* text : {"\xCE\xA9", "\xE2\x84\xA2x\xD0\x96", "\xF0\x9F\x94\x91", "\xE4\xB8\xAD"}) {
        EXPECT_FALSE(Utf8ToWindows1252(text).has_value()) << text;
    }
}

TEST(TextEncoding, InvalidUtf8BecomesReplacement) {
    // A cut-off sequence yields one replacement, while each rejected sequence below yields one per
    // byte.
    EXPECT_EQ(DecodeUtf8("a\xC3"), (std::u32string{U'a', 0xFFFD}));
    EXPECT_EQ(DecodeUtf8("\xC0\x80"), (std::u32string{0xFFFD, 0xFFFD}));
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), (std::u32string{0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace keymill
