/*
 * Checks the first-passphrase rules. CountCharacters counts UTF-8 code points, and
 * CheckFirstPassphrase returns result codes. AskFirstPassphrase keeps asking on a scripted dialog
 * until an entry passes or is cancelled.
 */
#include "app/FirstPassphraseEntry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ScriptedDialog.h"

namespace keymill {
namespace {

TEST(FirstPassphraseEntry, CharactersAreCodePoints) {
    EXPECT_EQ(CountCharacters(""), 0u);
    EXPECT_EQ(CountCharacters("abc"), 3u);
    EXPECT_EQ(CountCharacters("\xC3\xA4\xC3\xB6\xC3\xBC"), 3u);  // äöü
    EXPECT_EQ(CountCharacters("\xE2\x82\xAC"), 1u);              // €
    EXPECT_EQ(CountCharacters("\xF0\x9F\x94\x91"), 1u);          // U+1F511
}

TEST(FirstPassphraseEntry, Objections) {
    const std::string umlauts6 = "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC";
    std::string euro64;
    for (int i = 0; i < 64; ++i) {
        euro64 += "\xE2\x82\xAC";
    }
    const struct {
        std::string entry;
        std::string confirmation;
        int32_t result;
    } cases[] = {
        {"secret-1", "secret-1", 0},
        {"secret-1", "secret-2", 90},
        {"Secret-1", "secret-1", 90},
        {"12345", "12345", 91},
        {"123456", "123456", 0},
        {umlauts6, umlauts6, 0},  // 12 bytes, 6 characters
        {std::string(64, 'x'), std::string(64, 'x'), 0},
        {std::string(65, 'x'), std::string(65, 'x'), 92},
        {euro64, euro64, 0},  // 192 bytes, 64 characters, all in the code page
        {"snow \xE2\x98\x83 man", "snow \xE2\x98\x83 man", 93},
        {"broken \xC3 byte", "broken \xC3 byte", 93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Expected codes with bounds 6 and 64: 0 accepted, 90 entry and confirmation differ (case
        // counts), 91 too short, 92 too long. Code 93 means a character the check refuses or
        // invalid UTF-8. Length is counted in characters, not bytes.
        EXPECT_EQ(CheckFirstPassphrase(c.entry, c.confirmation, 6, 64), c.result);
    }
}

TEST(FirstPassphraseEntry, AsksUntilAcceptedOrCancelled) {
    C_LANGUAGE texts;
    texts.Prepare(0x0407);
    texts.Fill();
    texts.Complete();
    test::ScriptedDialog dialog;
    FirstPassphrase passphrase;
    using Answer = std::optional<std::pair<std::string, std::string>>;
    // The first answer is too short and draws one warning box; the second is accepted.
    dialog.passphraseAnswers = {Answer{{"abc", "abc"}}, Answer{{"abcdefghij", "abcdefghij"}}};
    // Bounds beyond the block are brought back to it.
    ASSERT_TRUE(AskFirstPassphrase(dialog, texts, 4, 200, passphrase));
    EXPECT_EQ(passphrase.Utf8(), "abcdefghij");
    ASSERT_EQ(dialog.boxes.size(), 1u);
    // The warning is text 91 with the minimum 4 filled in, so the lower bound of 4 is kept.
    EXPECT_EQ(dialog.boxes[0].text, FillPlaceholder(texts.Text(91), 4));
    EXPECT_EQ(dialog.boxes[0].caption, "Keymill");
    EXPECT_EQ(dialog.boxes[0].flags, MB_ICONWARNING);
    ASSERT_EQ(dialog.passphrasePrompts.size(), 2u);
    EXPECT_EQ(dialog.passphrasePrompts[0].heading, texts.Text(87));
    // The maximum of 200 was brought down to 64.
    EXPECT_EQ(dialog.passphrasePrompts[0].maxLength, 64);

    // A cancelled entry leaves no passphrase behind, not even an earlier one.
    dialog.passphraseAnswers = {std::nullopt};
    EXPECT_FALSE(AskFirstPassphrase(dialog, texts, 6, 64, passphrase));
    EXPECT_TRUE(passphrase.Empty());

    // A minimum above the maximum cannot lock the user out.
    dialog.passphraseAnswers = {Answer{{"abcdefgh", "abcdefgh"}}};
    // An 8-character entry is accepted with bounds of 40 and 8.
    EXPECT_TRUE(AskFirstPassphrase(dialog, texts, 40, 8, passphrase));
}

}  // namespace
}  // namespace keymill
