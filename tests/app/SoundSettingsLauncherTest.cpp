/*
 * Tests StartDetachedProcess and C_CPL_START. C_CPL_START tries a list of command lines in order
 * until one starts, then waits for a set time. Because the launcher function and the duration can
 * be injected, order and timing can be checked without starting real programs.
 */
#include "app/SoundSettingsLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace keymill {
namespace {

using namespace std::chrono_literals;

TEST(ProcessLauncher, StartsOnlyWhatExists) {
    EXPECT_TRUE(StartDetachedProcess({"true"}));
    EXPECT_TRUE(StartDetachedProcess({"sh", "-c", "exit 3"}));  // started; how it ends is its own affair
    // An unknown name, a missing path, an empty command and an empty program name are all refused.
    EXPECT_FALSE(StartDetachedProcess({"keymill-no-such-program"}));
    EXPECT_FALSE(StartDetachedProcess({"/nonexistent/folder/program"}));
    EXPECT_FALSE(StartDetachedProcess({}));
    EXPECT_FALSE(StartDetachedProcess({""}));
}

TEST(ProcessLauncher, SoundSettingsOfTheDesktop) {
    // With argument 1, the first command must be pavucontrol on its own, and none of the commands
    // may be empty.
    const std::vector<CommandLine> commands = SoundSettingsCommands(1);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front(), CommandLine{"pavucontrol"});
    for (const CommandLine& command : commands) {
        EXPECT_FALSE(command.empty());
    }
}

TEST(SoundSettingsLauncher, TriesInOrderAndWaitsFromItsStart) {
    std::vector<std::string> tried;
    C_CPL_START launcher;
    launcher.SetCommands({{"first"}, {"second"}, {"third"}});
    // The fake reports success only for "second", so the launcher must stop there and never try
    // "third".
    launcher.SetLauncher([&](const CommandLine& command) {
        tried.push_back(command.front());
        return command.front() == "second";
    });
    launcher.SetDuration(50ms);
    // The clock starts before Start, and at least 50 ms must pass before WaitWhileRunning returns.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(launcher.Start(), 0);
    launcher.WaitWhileRunning({});
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
    EXPECT_EQ(tried, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(launcher.ProgramStarted());
    // Counts from 0, so "second" is index 1.
    EXPECT_EQ(launcher.StartedIndex(), 1);
}

TEST(SoundSettingsLauncher, NothingStartedEndsAtOnce) {
    int calls = 0;
    C_CPL_START launcher;
    launcher.SetCommands({{"a"}, {"b"}});
    launcher.SetLauncher([&](const CommandLine&) {
        ++calls;
        return false;
    });
    // Nothing starts, so the 60 s duration must not be waited out, and the index stays -1.
    launcher.SetDuration(std::chrono::seconds(60));
    ASSERT_EQ(launcher.Start(), 0);
    launcher.WaitWhileRunning({});  // would take a minute if it waited
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(launcher.ProgramStarted());
    EXPECT_EQ(launcher.StartedIndex(), -1);
}

}  // namespace
}  // namespace keymill
