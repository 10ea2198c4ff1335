/*
 * Collects and checks the first passphrase. CountCharacters counts UTF-8 code points, and
 * CheckFirstPassphrase applies its checks in a fixed order and returns the message index of the
 * first one that fails. AskFirstPassphrase repeats the dialog, showing each objection, until an
 * entry passes or the user cancels.
 */
#include "app/FirstPassphraseEntry.h"

#include <algorithm>
#include <string>


namespace keymill {

std::size_t CountCharacters(std::string_view utf8) noexcept {
    // Every byte that is not a continuation byte starts a character.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        // A byte of the form 10xxxxxx continues a sequence. For "aé" (0x61 0xC3 0xA9), only 0xA9
        // is skipped, so the count is 2.
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

int32_t CheckFirstPassphrase(std::string_view entry, std::string_view confirmation,
                             int32_t minLength, int32_t maxLength) {
    // The entries are compared byte for byte before any other check, so two different entries that
    // are both too short are reported as a mismatch.
    if (entry != confirmation) {
        return Index(Msg::kPassphraseMismatch);
    }
    const std::size_t length = CountCharacters(entry);
    // Negative bounds become 0 before the cast to size_t, so they cannot wrap into huge limits. A
    // minLength of -5 accepts even an empty entry.
    if (length < static_cast<std::size_t>(std::max(minLength, 0))) {
        return Index(Msg::kPassphraseTooShort);
    }
    if (length > static_cast<std::size_t>(std::max(maxLength, 0))) {
        return Index(Msg::kPassphraseTooLong);
    }
    if (CheckPassphraseText(entry) != err::kOk) {
        return Index(Msg::kPassphraseUnicode);
    }
    return 0;
}

bool AskFirstPassphrase(Dialog& dialog, const C_LANGUAGE& texts, int32_t minLength,
                        int32_t maxLength, FirstPassphrase& passphrase) {
    passphrase.Clear();
    // With maxLength 100 and minLength 80, longest is 64 and shortest is 64. With minLength 0,
    // shortest is 1. Because shortest never exceeds longest, some length is always accepted.
    const int32_t longest = std::clamp(maxLength, 1, firstphrase::kLongest);
    const int32_t shortest = std::clamp(minLength, 1, longest);

    PassphrasePrompt prompt;
    prompt.caption = "Keymill";
    prompt.heading = texts.Text(Index(Msg::kPassphraseHeading));
    prompt.entryLabel = texts.Text(Index(Msg::kPassphraseEntry));
    prompt.confirmLabel = texts.Text(Index(Msg::kPassphraseConfirm));
    prompt.maxLength = longest;

    SecretText entry;
    SecretText confirmation;
    for (;;) {
        // Both texts are emptied on every pass, so nothing typed in a refused attempt is carried
        // into the next one.
        entry.Clear();
        confirmation.Clear();
        if (!dialog.AskPassphrase(prompt, entry, confirmation)) {
            return false;
        }
        const int32_t objection =
            CheckFirstPassphrase(entry.View(), confirmation.View(), shortest, longest);
        if (objection == 0) {
            passphrase.Take(std::move(entry));
            return true;
        }
        std::string text = texts.Text(objection);
        // The placeholder gets the clamped bound that was actually checked, not the caller's raw
        // argument.
        if (objection == Index(Msg::kPassphraseTooShort)) {
            text = FillPlaceholder(text, shortest);
        } else if (objection == Index(Msg::kPassphraseTooLong)) {
            text = FillPlaceholder(text, longest);
        }
        (void)dialog.ShowMessage(text, "Keymill", MB_ICONWARNING);
    }
}

}  // namespace keymill
