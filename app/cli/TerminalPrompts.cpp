/*
 * Writes prompts to the error stream and reads answers from the given input. Secret lines are read
 * while terminal echo is hidden. Yes/no answers are normalised before they are compared.
 */
#include "app/cli/TerminalPrompts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Terminal.h"

namespace keymill::cli {

SecretLine PromptSecretLine(std::istream& in, std::ostream& err, std::string_view prompt,
                            SecretText& line) {
    err << prompt << std::flush;
    SecretLine read = SecretLine::kEnd;
    {
        // The block closes before the newline is written, so hidden input ends as soon as the line
        // is read.
        HiddenTerminalInput hidden;
        read = ReadSecretLine(in, line);
    }
    // The Enter the user typed was not shown either.
    err << '\n';
    return read;
}

bool AskYesNo(std::istream& in, std::ostream& err, std::string_view question) {
    err << question << " [y/N] " << std::flush;
    std::string answer;
    // At the end of input the answer is No, and a newline still ends the prompt line.
    if (!std::getline(in, answer)) {
        err << '\n';
        return false;
    }
    // All whitespace is removed, not only at the ends, so " y e s " counts as yes.
    answer.erase(std::remove_if(answer.begin(), answer.end(),
                                [](unsigned char c) { return std::isspace(c) != 0; }),
                 answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes" || answer == "j" || answer == "ja";
}

}  // namespace keymill::cli
