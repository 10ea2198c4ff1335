/*
 * Checks the text catalogue C_LANGUAGE: which language column a system language ID selects, how a
 * host override is limited, which indices hold texts, and the line-break and placeholder rules of
 * particular texts. Every catalogue here is built by the same three calls in the same order,
 * through Prepared.
 */
#include <gtest/gtest.h>

#include "app/Language.h"

namespace keymill {
namespace {

// Builds a catalogue for one system language ID with Prepare, Fill and Complete, in the order
// every test relies on.
C_LANGUAGE Prepared(uint16_t id) {
    C_LANGUAGE c;
    c.Prepare(id);
    c.Fill();
    c.Complete();
    return c;
}

TEST(Language, UiLanguageChoosesTheColumn) {
    struct Case {
        uint16_t id;
        int language;
        const char* code;
    } cases[] = {
        {0x0407, 0, "de"}, {0x0807, 0, "de"}, {0x0C07, 0, "de"}, {0x1007, 0, "de"},
        {0x1407, 0, "de"}, {0x0409, 1, "en"}, {0x0804, 1, "en"}, {0x040E, 2, "en"},
        {0x041F, 3, "en"}, {0x040C, 4, "en"}, {0x0412, 5, "en"}, {0x0000, 1, "en"},
    };
    // Text(1) holds the catalogue's language code. It reads "de" only for column 0, so columns 2
    // to 5 and ID 0 still carry English texts.
    for (const auto& c : cases) {
        C_LANGUAGE catalogue = Prepared(c.id);
        EXPECT_EQ(catalogue.Language(), c.language) << std::hex << c.id;
        EXPECT_EQ(catalogue.Text(1), c.code) << std::hex << c.id;
    }
}

TEST(Language, FrenchSlotCarriesEnglishTexts) {
    // Column 4 keeps its own number, but every index from 0 to kHighestIndex reads the same as in
    // English.
    C_LANGUAGE french = Prepared(0x040C);
    C_LANGUAGE english = Prepared(0x0409);
    for (int i = 0; i <= C_LANGUAGE::kHighestIndex; ++i) {
        EXPECT_EQ(french.Text(i), english.Text(i)) << i;
    }
}

TEST(Language, HostOverrideWithinRangeOnly) {
    C_LANGUAGE c = Prepared(0x0409);
    // SetLanguage accepts only existing columns. 7 and -1 leave English in place, while 0 switches
    // to German. Index 23 is read after each call to tell which column is active.
    c.SetLanguage(7);
    EXPECT_EQ(c.Text(23), "Cancel");
    c.SetLanguage(-1);
    EXPECT_EQ(c.Text(23), "Cancel");
    c.SetLanguage(0);
    EXPECT_EQ(c.Text(23), "Abbrechen");
}

TEST(Language, IndicesOutsideTheTableAndUnusedOnesAreEmpty) {
    C_LANGUAGE c = Prepared(0x0407);
    // -1 and 135 lie outside the table. Every other index listed, 0 included, is a gap inside it.
    for (int i : {-1, 0, 9, 38, 52, 71, 79, 80, 82, 86, 94, 95, 135}) {
        EXPECT_EQ(c.Text(i), "") << i;
    }
}

TEST(Language, EveryUsedIndexHasBothLanguages) {
    C_LANGUAGE german = Prepared(0x0407);
    C_LANGUAGE english = Prepared(0x0409);
    // Each index from 1 to 93 must be filled in both languages, except the listed gaps, which must
    // be empty in both.
    for (int i = 1; i <= 93; ++i) {
        bool unused = i == 9 || i == 38 || i == 52 || i == 71 || i == 79 || i == 80 ||
                      (i >= 82 && i <= 86);
        EXPECT_EQ(german.Text(i).empty(), unused) << i;
        EXPECT_EQ(english.Text(i).empty(), unused) << i;
    }
    // Start-up's sentences about a mended installation.
    for (int i : {133, 134}) {
        EXPECT_FALSE(german.Text(i).empty()) << i;
        EXPECT_FALSE(english.Text(i).empty()) << i;
    }
}

// The quality report's and the health tests' texts come after a gap that
// keeps 95 to 100 empty, as lookups of those expect.
TEST(Language, AddedTextsHaveBothLanguages) {
    C_LANGUAGE german = Prepared(0x0407);
    C_LANGUAGE english = Prepared(0x0409);
    C_LANGUAGE french = Prepared(0x040C);
    // A lookup of 95 to 100 relies on getting an empty text.
    for (int i = 95; i <= 100; ++i) {
        EXPECT_EQ(english.Text(i), "") << i;
    }
    for (int i = 101; i <= C_LANGUAGE::kHighestIndex; ++i) {
        EXPECT_NE(german.Text(i), "") << i;
        EXPECT_NE(english.Text(i), "") << i;
        // Each added text must differ between German and English, so a text copied over without
        // translation fails here.
        EXPECT_NE(german.Text(i), english.Text(i)) << i;
        EXPECT_EQ(french.Text(i), english.Text(i)) << i;
    }
    // One past the highest index is empty again.
    EXPECT_EQ(english.Text(C_LANGUAGE::kHighestIndex + 1), "");
    EXPECT_EQ(english.Text(101), "Quality report\u2026");
    EXPECT_EQ(german.Text(101), "Qualit\u00e4tsbericht\u2026");
}

TEST(Language, LineBreaksAndPlaceholders) {
    C_LANGUAGE english = Prepared(0x0409);
    C_LANGUAGE german = Prepared(0x0407);
    for (const C_LANGUAGE* c : {&english, &german}) {
        // Texts 70 and 93 split their paragraphs with \r\n\r\n. Text 39 uses bare \r pairs and
        // contains no \n at all.
        EXPECT_NE(c->Text(70).find("\r\n\r\n"), std::string::npos);
        EXPECT_NE(c->Text(93).find("\r\n\r\n"), std::string::npos);
        EXPECT_EQ(c->Text(39).find('\n'), std::string::npos);
        EXPECT_NE(c->Text(39).find("\r\r"), std::string::npos);
        // Texts 91 and 92 carry the ## placeholder that FillPlaceholder replaces.
        EXPECT_NE(c->Text(91).find("##"), std::string::npos);
        EXPECT_NE(c->Text(92).find("##"), std::string::npos);
    }
    EXPECT_EQ(german.Text(51), german.Text(50));
    EXPECT_EQ(FillPlaceholder(english.Text(91), 6),
              "The passphrase must be at least 6 characters long!");
    // Every ## is replaced, not only the first one: 64 fills both.
    EXPECT_EQ(FillPlaceholder("## of ##", 64), "64 of 64");
}

}  // namespace
}  // namespace keymill
