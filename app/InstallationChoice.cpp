/*
 * Builds the question text from fixed English or German wording and asks one Yes/No/Cancel box per
 * candidate, in list order.
 */
#include "app/InstallationChoice.h"

#include <string_view>

#include "app/Language.h"
#include "platform/Utf8Path.h"

namespace keymill {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCaption = "Keymill";

// One language's fixed wording, which InstallationQuestion joins to the folders with CR line
// breaks.
struct Words {
    std::string_view several;
    std::string_view question;
    std::string_view after;  // what follows the folder
};

// Not in the catalogue: the catalogue holds the texts every edition of the
// wizard shows, and this question exists only where Keymill searches for
// Tessarin itself.
constexpr Words kEnglish = {"Tessarin is installed in more than one place:",
                            "Shall Keymill work with the installation in", "?"};
constexpr Words kGerman = {"Tessarin ist an mehreren Orten installiert:",
                           "Soll Keymill mit der Installation in", "\rarbeiten?"};

}  // namespace

std::string InstallationQuestion(std::span<const fs::path> candidates, std::size_t index,
                                 int language) {
    const Words& words = language == C_LANGUAGE::kGerman ? kGerman : kEnglish;
    // Example with candidates A and B and index 1: several, CR, CR A, CR B, CR CR, the question,
    // CR B, then after. An index past the end leaves the folder line empty.
    std::string text(words.several);
    text += "\r";
    for (const fs::path& candidate : candidates) {
        text += "\r" + Utf8FromPath(candidate);
    }
    text += "\r\r";
    text += words.question;
    text += "\r" + (index < candidates.size() ? Utf8FromPath(candidates[index]) : std::string());
    text += words.after;
    return text;
}

std::optional<fs::path> ChooseInstallation(Dialog& dialog, std::span<const fs::path> candidates,
                                           int language) {
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const int32_t answer = dialog.ShowMessage(InstallationQuestion(candidates, i, language),
                                                  kCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDYES) {
            return candidates[i];
        }
        // Any answer other than Yes or No, such as Cancel, ends the choice at once without
        // offering the remaining candidates. An empty list shows no box and gives nullopt.
        if (answer != IDNO) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace keymill
