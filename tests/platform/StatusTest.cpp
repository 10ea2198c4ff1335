/*
 * Checks the number tables behind error reports. ErrorText gives the message for a runtime error
 * number and an empty text for numbers without one. StatusFromSystemError maps errno values onto
 * those same numbers, with several errno values sharing one number.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "platform/Status.h"
#include "platform/SystemError.h"

namespace keymill {
namespace {

TEST(ErrorText, KnownNumbersHaveTheirTexts) {
    EXPECT_EQ(ErrorText(0), "No Error");
    EXPECT_EQ(ErrorText(7), "Out of memory");
    EXPECT_EQ(ErrorText(53), "File not found");
    EXPECT_EQ(ErrorText(58), "File already exists");
    EXPECT_EQ(ErrorText(75), "Path/file access error");
    EXPECT_EQ(ErrorText(99), "Object error");
}

TEST(ErrorText, UnlistedNumbersAreEmpty) {
    // Numbers between and beyond the listed ones, up to 255, all read as empty.
    for (Status s : {1, 2, 8, 56, 73, 100, 255}) {
        EXPECT_EQ(ErrorText(s), "") << s;
    }
}

TEST(SystemError, MapsErrnoOntoRuntimeNumbers) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: errno values; the Windows table is tested in Win32PlatformTest";
#endif
    struct Case {
        int error;
        Status expected;
    } cases[] = {{0, 0},           {ENOENT, 53}, {EEXIST, 58}, {ENOSPC, 61}, {EACCES, 70},
                 {EPERM, 70},      {ENOTDIR, 76}, {EIO, 57},    {ENOMEM, 7},  {EMFILE, 67},
                 {EROFS, 75},      {EISDIR, 75},  {EFBIG, 61},  {EBADMSG, 57}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusFromSystemError(c.error), c.expected) << c.error;
    }
}

}  // namespace
}  // namespace keymill
