/*
 * Runs the whole program entry, RunKeymill, against a sandbox Tessarin installation and a scripted
 * dialog, and checks how it behaves when another holder has the single-instance lock. The fixture
 * builds the sandbox and gives each run a lock name unique to this process. It also supplies a
 * fake environment and a dialog that records the background check the run installs. Each test
 * either takes the lock first with its own SingleInstance, or queues scripted steps that run while
 * the wizard is up. Those steps end the wizard by clicking a control, and RunKeymill returns that
 * control's ID.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/InstanceHolder.h"
#include "app/KeymillMain.h"
#include "platform/SingleInstance.h"
#include "tests/support/QuickTiming.h"
#include "tests/support/ScriptedDialog.h"
#include "tests/support/TempDir.h"
#include "tools/Sandbox.h"

namespace keymill {
namespace {

namespace fs = std::filesystem;

// Keeps the background check the run installs, as an event loop would.
class CheckingDialog : public test::ScriptedDialog {
public:
    // Stays empty until the run installs a check. The tests call it themselves in a loop, as an
    // event loop's ticks would, and expect it empty again once the run has ended.
    std::function<void()> check;
    // Counts removals as well as installs, since removal arrives as another call with an empty
    // function. One wizard run therefore counts 2.
    int checksSet = 0;
    void SetBackgroundCheck(std::function<void()> c) override {
        check = std::move(c);
        ++checksSet;
    }
};

class KeymillMainTest : public ::testing::Test {
protected:
    // MakeSandbox has to succeed before anything else can run, so ASSERT_EQ ends the test here and
    // prints the tool's error text.
    void SetUp() override {
        tools::SandboxSpec setup;
        setup.folder = dir_.path() / "Tessarin";
        setup.phrSeedTiming = test::kQuickPhrSeed;
        std::string error;
        ASSERT_EQ(tools::MakeSandbox(setup, error), 0) << error;
        options_.programFolder = setup.folder;
        // The process ID in the lock name keeps test processes that run at the same time from
        // sharing one lock.
        options_.instanceName = "keymill-test-main-" + std::to_string(::getpid());
        options_.forbidCoreDumps = false;
        const fs::path home = dir_.path() / "home";
        // Only HOME and LANG have values, and every other name reads as unset, so the run does not
        // depend on the machine's environment. en_US gives the English texts the boxes are
        // compared with.
        options_.environment = [home](const std::string& name) -> std::optional<std::string> {
            if (name == "HOME") {
                return home.string();
            }
            if (name == "LANG") {
                return "en_US.UTF-8";
            }
            return std::nullopt;
        };
    }

    test::TempDir dir_;
    StartUpOptions options_;
    CheckingDialog dialog_;
};

// When `first` already holds the lock, the run returns kAnotherInstance without a box or a wizard,
// and its request to show must reach the holder.
TEST_F(KeymillMainTest, SecondStartAsksTheFirstToShowItselfAndEndsSilently) {
    SingleInstance first;
    ASSERT_TRUE(first.Acquire(options_.instanceName));
    EXPECT_EQ(RunKeymill(dialog_, options_), kAnotherInstance);
    EXPECT_TRUE(dialog_.boxes.empty());
    EXPECT_TRUE(dialog_.controls.empty());  // no wizard was built
    bool requested = false;
    // The request may land after RunKeymill has returned, so the holder polls up to 100 times with
    // 5 ms pauses, about half a second in all.
    for (int i = 0; i < 100 && !requested; ++i) {
        requested = first.ShowRequested();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(requested);
}

// keymill-cli generate holds the lock and has no window: the second start
// says who is running and for which installation, and asks nobody to show.
TEST_F(KeymillMainTest, SecondStartNamesAHolderWithoutAWindow) {
    SingleInstance first;
    ASSERT_TRUE(first.Acquire(options_.instanceName,
                              InstanceHolderRecord(kGenerateFrontEnd, "/srv/Tessarin/")));
    // The holder record is two lines, the front-end name and then the folder, each ending in a
    // newline.
    EXPECT_EQ(SingleInstance::HolderRecord(options_.instanceName),
              "keymill-cli generate\n/srv/Tessarin/\n");
    EXPECT_EQ(RunKeymill(dialog_, options_), kAnotherInstanceBusy);
    ASSERT_EQ(dialog_.boxes.size(), 1u);
    // Sentences in this box are separated by a lone \r, not by \r\n.
    EXPECT_EQ(dialog_.boxes[0].text,
              "keymill-cli generate is making a new PAD for the installation in "
              "/srv/Tessarin/.\rOnly one can work at a time: please start Keymill again when it "
              "has finished.");
    EXPECT_EQ(dialog_.boxes[0].caption, "Keymill");
    EXPECT_TRUE(dialog_.controls.empty());
    // A holder without a window gets no show request. The 20 ms pause gives a stray request time
    // to arrive before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(first.ShowRequested());
    // Releasing the lock lets the next run take it for itself.
    first.Release();

    // The running one leaves its own name and folder in the lock.
    dialog_.script.push_back([&] {
        // This step runs while the wizard is up, so the lock now belongs to this run. Clicking
        // 1301 ends the run, and RunKeymill returns that value.
        const InstanceHolder holder =
            ParseInstanceHolder(SingleInstance::HolderRecord(options_.instanceName));
        EXPECT_EQ(holder.frontEnd, "keymill");
        EXPECT_EQ(holder.folder, options_.programFolder.string());
        dialog_.Click(1301);
    });
    EXPECT_EQ(RunKeymill(dialog_, options_), 1301);
}

// Without vel.exe start-up refuses. The run shows only that box, builds no wizard, and takes back
// the background check it set. It also gives up the lock, so a fresh SingleInstance can take it.
TEST_F(KeymillMainTest, RefusedStartUpEndsAfterItsBoxAndReleasesTheInstance) {
    fs::remove(options_.programFolder / "vel.exe");
    EXPECT_EQ(RunKeymill(dialog_, options_), kStartUpRefused);
    ASSERT_EQ(dialog_.boxes.size(), 1u);
    EXPECT_EQ(dialog_.boxes[0].text, "Please copy Keymill into the Tessarin program folder!");
    EXPECT_TRUE(dialog_.controls.empty());
    EXPECT_FALSE(dialog_.check);  // removed again
    SingleInstance next;
    EXPECT_TRUE(next.Acquire(options_.instanceName));
}

TEST_F(KeymillMainTest, RunningWizardComesToTheFrontWhenASecondStartAsks) {
    int prepared = 0;
    // Called once after start-up, when the engine already has the PAD loaded.
    options_.prepared = [&](Program& program) {
        ++prepared;
        EXPECT_TRUE(program.engine && program.engine->PadLoaded());
    };
    dialog_.script.push_back([&] {
        // This step plays the part of a second start. It cannot take the lock, so it asks the
        // running one to show itself. It then ticks the installed check until the dialog reports
        // it was brought to the front, or until 100 ticks have passed.
        SingleInstance second;
        EXPECT_FALSE(second.Acquire(options_.instanceName));
        EXPECT_TRUE(second.AskFirstToShow(options_.instanceName));
        ASSERT_TRUE(dialog_.check);
        for (int i = 0; i < 100 && dialog_.broughtToFront == 0; ++i) {
            dialog_.check();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The second scripted step closes the wizard by clicking 1301.
    dialog_.script.push_back([&] { dialog_.Click(1301); });
    EXPECT_EQ(RunKeymill(dialog_, options_), 1301);
    EXPECT_EQ(dialog_.broughtToFront, 1);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(dialog_.boxes.empty());
    EXPECT_EQ(dialog_.checksSet, 2);  // installed, then removed
    EXPECT_FALSE(dialog_.check);
}

}  // namespace
}  // namespace keymill
