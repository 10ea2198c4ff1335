/*
 * Checks the single-instance lock across real processes. A forked child must be refused the lock
 * the parent holds, yet still reach the parent with a show request, which the parent reads exactly
 * once. Further checks show that a released lock can be taken again, and that an unusable folder
 * in XDG_RUNTIME_DIR still lets Acquire succeed.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/SingleInstance.h"

namespace keymill {
namespace {

// Keyed to the process id, so concurrent runs of the suite on one machine do not fight over one
// lock name.
std::string UniqueName() {
    return "keymill-test-instance-" + std::to_string(::getpid());
}

TEST(SingleInstance, SecondInstanceIsRefusedAndRaisesTheFirst) {
    const std::string name = UniqueName();
    SingleInstance first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(first.ShowRequested());

    // Another process, as a second start would be.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance second;
        bool refused = !second.Acquire(name);
        bool reached = second.AskFirstToShow(name);
        // _exit skips the child's copy of the gtest teardown and static destructors, and sends
        // both results back through the single exit status.
        _exit(refused && reached ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    bool requested = false;
    // Polled up to 100 times 5 ms apart, about half a second, rather than read once, so a request
    // not yet noticed when the child exits still counts.
    for (int i = 0; i < 100 && !requested; ++i) {
        requested = first.ShowRequested();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(requested);
    EXPECT_FALSE(first.ShowRequested());
}

TEST(SingleInstance, ReleasedLockCanBeTakenAgain) {
    const std::string name = UniqueName() + "-again";
    {
        SingleInstance a;
        ASSERT_TRUE(a.Acquire(name));
    }
    SingleInstance b;
    EXPECT_TRUE(b.Acquire(name));
    SingleInstance c;
    EXPECT_FALSE(c.AskFirstToShow(name + "-nobody"));
}

TEST(SingleInstance, MissingLockFolderDoesNotKeepTheProgramFromStarting) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = old != nullptr ? old : "";
    setenv("XDG_RUNTIME_DIR", "/nonexistent/keymill-runtime", 1);
    SingleInstance a;
    EXPECT_TRUE(a.Acquire(UniqueName() + "-nolock"));
    if (old != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace
}  // namespace keymill
