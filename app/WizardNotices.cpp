/*
 * Builds two notices in German or English that embed a path, with \r between lines; any language
 * other than German gets the English text.
 */
#include "app/WizardNotices.h"

#include "app/Language.h"
#include "platform/Utf8Path.h"

namespace keymill {

std::string FolderNotOpenedText(int language, const std::filesystem::path& folder) {
    if (language == C_LANGUAGE::kGerman) {
        // The path goes through Utf8FromPath so that non-ASCII names come out as UTF-8, like the
        // text around them.
        return "Der Ordner konnte nicht ge\u00f6ffnet werden:\r" + Utf8FromPath(folder) +
               "\rEs wurde kein Dateimanager gefunden. Bitte \u00f6ffnen Sie den Ordner selbst.";
    }
    return "The folder could not be opened:\r" + Utf8FromPath(folder) +
           "\rNo file manager was found. Please open the folder yourself.";
}

// Same layout as the folder notice: a sentence, the path on its own line, then the explanation and
// the question.
std::string OwnPadAsSourceText(int language, const std::filesystem::path& pad) {
    if (language == C_LANGUAGE::kGerman) {
        return "Die gew\u00e4hlte Datei ist das aktuelle PAD dieser Installation:\r" +
               Utf8FromPath(pad) +
               "\rEs wird durch das neue PAD ersetzt und ist keine neue Quelle von Zufall.\r"
               "M\u00f6chten Sie diese Datei trotzdem verwenden?";
    }
    return "The chosen file is the current PAD of this installation:\r" + Utf8FromPath(pad) +
           "\rIt is about to be replaced by the new PAD and is no new source of randomness.\r"
           "Do you want to use this file anyway?";
}

}  // namespace keymill
