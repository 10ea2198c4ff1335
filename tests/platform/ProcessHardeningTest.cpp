#include "platform/ProcessHardening.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace keymill {
namespace {

// In a child process, so the test program itself stays dumpable (sanitizer
// runtimes need that at exit).
TEST(ProcessHardening, ForbidsCoreDumps) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool before = CoreDumpsForbidden();
        Status status = ForbidCoreDumps();
        bool after = CoreDumpsForbidden();
        _exit(!before && status == 0 && after ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace keymill
