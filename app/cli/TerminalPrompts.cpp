#include "app/cli/TerminalPrompts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Terminal.h"

namespace keymill::cli {

bool ReadSecretLine(std::istream& in, SecureBuffer& line, bool& tooLong, std::size_t maxLength) {
    tooLong = false;
    if (line.Resize(maxLength) != err::kOk) {
        return false;
    }
    std::size_t n = 0;
    bool any = false;
    char c = 0;
    while (in.get(c)) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (n == maxLength) {
            tooLong = true;
            continue;
        }
        line[n++] = static_cast<uint8_t>(c);
    }
    if (n > 0 && line[n - 1] == '\r') {
        --n;
    }
    (void)line.Resize(n);
    return any && !tooLong;
}

bool PromptSecretLine(std::istream& in, std::ostream& err, std::string_view prompt,
                      SecureBuffer& line, bool& tooLong, std::size_t maxLength) {
    err << prompt << std::flush;
    bool read = false;
    {
        HiddenTerminalInput hidden;
        read = ReadSecretLine(in, line, tooLong, maxLength);
    }
    // The Enter the user typed was not shown either.
    err << '\n';
    return read;
}

bool AskYesNo(std::istream& in, std::ostream& err, std::string_view question) {
    err << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) {
        err << '\n';
        return false;
    }
    answer.erase(std::remove_if(answer.begin(), answer.end(),
                                [](unsigned char c) { return std::isspace(c) != 0; }),
                 answer.end());
    std::transform(answer.begin(), answer.end(), answer.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return answer == "y" || answer == "yes" || answer == "j" || answer == "ja";
}

}  // namespace keymill::cli
