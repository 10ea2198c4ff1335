// The bounded secret-line reader of the command line, one row per case.
#include "app/cli/SecretLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace keymill::cli {
namespace {

// Each row reads once with a limit of 8, then reads again to show where the first read left the
// stream.
TEST(SecretLineTest, OneLineWithinTheLimit) {
    struct Row {
        const char* name;
        std::string input;
        SecretLine result;
        std::string line;
        std::string rest;  // what the next read gets
    };
    // A line of exactly 8 characters is read. Nine or more give kTooLong with nothing kept, yet
    // the rest of that line is still consumed, so the next read starts at "next". A CR before the
    // LF is dropped. Empty input gives kEnd.
    const Row rows[] = {
        {"LF", "abc\nnext\n", SecretLine::kRead, "abc", "next"},
        {"CR LF", "abc\r\nnext", SecretLine::kRead, "abc", "next"},
        {"no line end", "abc", SecretLine::kRead, "abc", ""},
        {"empty line", "\nnext", SecretLine::kRead, "", "next"},
        {"end of input", "", SecretLine::kEnd, "", ""},
        {"exactly the limit", std::string(8, 'x') + "\r\n", SecretLine::kRead,
         std::string(8, 'x'), ""},
        {"one beyond", std::string(9, 'x') + "\nnext", SecretLine::kTooLong, "", "next"},
        {"far beyond", std::string(1000, 'x') + "\nnext", SecretLine::kTooLong, "", "next"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.input);
        SecretText line;
        EXPECT_EQ(ReadSecretLine(in, line, 8), row.result);
        EXPECT_EQ(line.View(), row.line);
        SecretText next;
        (void)ReadSecretLine(in, next, 8);
        // The second read's result is ignored, and only its text is compared.
        EXPECT_EQ(next.View(), row.rest);
    }
}

}  // namespace
}  // namespace keymill::cli
