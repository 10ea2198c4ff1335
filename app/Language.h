#pragma once
// The message catalogue: every text the user sees, in German and English,
// looked up by message index in the current language.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/MessageIndex.h"

namespace keymill {

class C_LANGUAGE {
public:
    static constexpr int kLowestLanguage = 0;
    static constexpr int kHighestLanguage = 5;
    static constexpr int kLowestIndex = 0;
    // 0..94 are the original texts; 101 and up were added later.
    static constexpr int kHighestIndex = 134;

    static constexpr int kGerman = 0;
    static constexpr int kEnglish = 1;

    // The text of `index` in the current language; "" outside 0..kHighestIndex.
    [[nodiscard]] std::string Text(int index) const;
    [[nodiscard]] std::string Text(Msg message) const { return Text(Index(message)); }
    // Accepted only within 0..5.
    void SetLanguage(int language);
    [[nodiscard]] int Language() const { return current_; }

    // Empties the table and chooses the language from the user-interface
    // language identifier (0 when the system has none).
    void Prepare(uint16_t uiLanguageId);
    // Stores the German and English texts.
    void Fill();
    // Languages 2..5 carry the English text wherever they have none.
    void Complete();

    // The language slot for a user-interface language identifier.
    [[nodiscard]] static int LanguageFor(uint16_t uiLanguageId);

private:
    static constexpr int kLanguages = kHighestLanguage - kLowestLanguage + 1;
    static constexpr int kIndices = kHighestIndex - kLowestIndex + 1;
    int current_ = kEnglish;
    // Strings start empty by their own constructor. No "{}" here: clang 14
    // crashes when it value-initialises this nested array in a local object.
    std::array<std::array<std::string, kIndices>, kLanguages> table_;
};

// Replaces every "##" in a catalogue text by `number`.
[[nodiscard]] std::string FillPlaceholder(std::string_view text, long long number);

}  // namespace keymill
