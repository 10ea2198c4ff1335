#include "app/cli/SecretLine.h"

namespace keymill::cli {

SecretLine ReadSecretLine(std::istream& in, SecretText& line, std::size_t limit) {
    line.Clear();
    SecureBuffer& bytes = line.Buffer();
    // One more than the limit, so a CR LF after a line of exactly `limit` fits.
    if (bytes.Resize(limit + 1) != err::kOk) {
        return SecretLine::kTooLong;
    }
    std::size_t n = 0;
    bool any = false;
    bool tooLong = false;
    char c = 0;
    while (in.get(c)) {
        any = true;
        if (c == '\n') {
            break;
        }
        if (n == limit + 1) {
            tooLong = true;
            continue;
        }
        bytes[n++] = static_cast<uint8_t>(c);
    }
    if (n > 0 && bytes[n - 1] == '\r') {
        --n;
    }
    if (tooLong || n > limit) {
        line.Clear();
        return SecretLine::kTooLong;
    }
    (void)bytes.Resize(n);
    return any ? SecretLine::kRead : SecretLine::kEnd;
}

}  // namespace keymill::cli
