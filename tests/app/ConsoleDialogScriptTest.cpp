// The console dialog playing the user's part: the script, the answers and the
// progress bar.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/ConsoleDialog.h"
#include "tests/support/TempDir.h"

namespace keymill::cli {
namespace {

// Records what reaches the owner; a click on 10 arms a timer that ends the dialog.
struct Recorder : DialogEvents {
    // Set by the fixture before RunModal, so the event handlers can call back into the dialog.
    ConsoleDialog* dialog = nullptr;
    std::vector<std::string> log;
    void OnInit() override { log.push_back("init"); }
    // Logs "click N" or "choose N" by notification kind; the tests compare this log in order.
    void OnCommand(ControlId id, Notification what) override {
        log.push_back((what == Notification::kClicked ? "click " : "choose ") + std::to_string(id));
        if (id == 10) {
            // Timer 7 fires 5 ms later and ends RunModal with 1303, so a click on 10 ends any
            // dialog using this recorder.
            dialog->SetTimer(7, std::chrono::milliseconds(5));
        }
    }
    void OnTimer(int32_t id) override {
        log.push_back("timer " + std::to_string(id));
        dialog->End(1303);
    }
    void OnCloseRequest() override { log.push_back("close"); }
};

// Option button; groupStart opens a new group, so 1 and 2 share a group and 3 begins another.
ControlSpec Option(ControlId id, bool groupStart) {
    ControlSpec placement;
    placement.id = id;
    placement.kind = ControlKind::kOptionButton;
    placement.groupStart = groupStart;
    return placement;
}

class ConsoleScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        events_.dialog = &dialog_;
        dialog_.AddControl(Option(1, true));
        dialog_.AddControl(Option(2, false));
        dialog_.AddControl(Option(3, true));
        // Button 10 differs from button 11 below only in the first flag, the one that makes 11
        // hidden.
        dialog_.AddControl(ControlSpec{10, ControlKind::kButton, "Next", 0, 0, 0, 0, true, false});
        dialog_.AddControl(ControlSpec{11, ControlKind::kButton, "Hidden", 0, 0, 0, 0, false, false});
        dialog_.AddControl(ControlSpec{20, ControlKind::kDropDownList, "", 0, 0, 0, 0, true, false});
        // Two list items at indexes 0 and 1, so index 2 is out of range.
        dialog_.AddListItem(20, "110");
        dialog_.AddListItem(20, "256000");
    }
    std::ostringstream out_;
    ConsoleDialog dialog_{out_};
    Recorder events_;
};

TEST_F(ConsoleScriptTest, StepsActLikeAUserAndTimersFireBetweenThem) {
    // Option 2 starts checked, so the click on option 1 must clear it.
    dialog_.SetCheck(2, true);
    // Steps run in turn as user actions; a step returning false ends the script, and timers may
    // fire between steps.
    dialog_.script = {
        [&] {
            EXPECT_TRUE(dialog_.Click(1));
            EXPECT_FALSE(dialog_.Click(11));  // hidden
            dialog_.Enable(3, false);
            EXPECT_FALSE(dialog_.Click(3));  // disabled
            // Only indexes 0 and 1 exist, so choosing 2 fails and logs nothing.
            EXPECT_FALSE(dialog_.Choose(20, 2));
            EXPECT_EQ(dialog_.FindListItem(20, "256000"), 1);
            // Only an exact text matches; a prefix of an item gives -1.
            EXPECT_EQ(dialog_.FindListItem(20, "2560"), -1);
            return dialog_.Choose(20, 1);
        },
        [&] { return dialog_.Click(10); },
        [&] {
            // This step must never run, because timer 7, armed by the click on 10, ends the dialog
            // first.
            ADD_FAILURE() << "the timer ended the dialog";
            return true;
        },
    };
    EXPECT_EQ(dialog_.RunModal(events_), 1303);
    EXPECT_EQ(events_.log,
              (std::vector<std::string>{"init", "click 1", "choose 20", "click 10", "timer 7"}));
    EXPECT_TRUE(dialog_.IsChecked(1));
    EXPECT_FALSE(dialog_.IsChecked(2));  // same group
    EXPECT_EQ(dialog_.SelectedListItem(20), 1);
}

TEST_F(ConsoleScriptTest, AFailedStepEndsTheScript) {
    // The first step fails, so the second never runs and RunModal returns IDCANCEL.
    dialog_.script = {[] { return false; }, [&] { return dialog_.Click(10); }};
    EXPECT_EQ(dialog_.RunModal(events_), IDCANCEL);
    EXPECT_EQ(events_.log, std::vector<std::string>{"init"});
}

TEST_F(ConsoleScriptTest, AnswersForBoxesMenusFilesAndThePassphrase) {
    // Answers the replace question with IDNO and any other box with 0.
    dialog_.boxAnswer = [](BoxKind kind, std::string_view, std::string_view, uint32_t) {
        return kind == BoxKind::kReplaceQuestion ? IDNO : 0;
    };
    EXPECT_EQ(
        dialog_.TypedBox(BoxKind::kReplaceQuestion, "Replace?", "Security question", MB_YESNO),
        IDNO);
    EXPECT_EQ(dialog_.ShowMessage("Cancel?", "Keymill", MB_YESNO), IDYES);  // default button

    // Each menu answer is used once; when the list is empty the popup returns 0.
    dialog_.menuAnswers = {3002};
    const MenuItem items[] = {{3001, "Prepare"}, {3002, "Activate"}};
    EXPECT_EQ(dialog_.PopupMenu(items), 3002);
    EXPECT_EQ(dialog_.PopupMenu(items), 0);

    test::TempDir dir;
    test::WriteText(dir / "there", "x");
    // File answers are used in order: a missing file is printed and refused, an existing one is
    // returned, and an empty list gives false.
    dialog_.fileAnswers = {dir / "missing", dir / "there"};
    std::filesystem::path chosen;
    FileOpenRequest request;
    EXPECT_FALSE(dialog_.OpenFile(request, chosen));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(dialog_.OpenFile(request, chosen));
    EXPECT_EQ(chosen, dir / "there");
    EXPECT_FALSE(dialog_.OpenFile(request, chosen));

    SecretText entry;
    SecretText confirmation;
    // No passphrase answer has been set, so the prompt is cancelled.
    EXPECT_FALSE(dialog_.AskPassphrase({}, entry, confirmation));
    SecretText given;
    SecretText repeated;
    ASSERT_EQ(given.Assign("first words"), err::kOk);
    ASSERT_EQ(repeated.Assign("first word"), err::kOk);
    // The two answers differ on purpose, and both come back exactly as given, as entry and
    // confirmation.
    dialog_.SetPassphraseAnswer(std::move(given), std::move(repeated));
    EXPECT_TRUE(dialog_.AskPassphrase({}, entry, confirmation));
    EXPECT_EQ(entry.View(), "first words");
    EXPECT_EQ(confirmation.View(), "first word");
    // Given once: a second prompt is cancelled rather than answered alike forever.
    EXPECT_FALSE(dialog_.AskPassphrase({}, entry, confirmation));

    // Only the two boxes and the missing file reach the output stream; the menus, the chosen file
    // and the passphrase print nothing.
    EXPECT_EQ(out_.str(), "Security question: Replace?\nKeymill: Cancel?\nNo such file: " +
                              (dir / "missing").string() + "\n");
}

TEST_F(ConsoleScriptTest, ProgressBarIsDrawnOnceAPercentAndEndedByOtherOutput) {
    ControlSpec bar{30, ControlKind::kProgressBar, "", 0, 0, 0, 0, true, false};
    dialog_.AddControl(bar);
    // Range 0 to 100, so each value is the percent directly.
    dialog_.SetProgressRange(30, 0, 100);
    dialog_.SetProgress(30, 50);
    EXPECT_EQ(out_.str(), "");  // only when asked for
    dialog_.progressBar = true;
    // Drawing is on now; the repeated 50 below draws nothing, since the percent has not changed.
    dialog_.SetProgress(30, 50);
    dialog_.SetProgress(30, 50);
    dialog_.SetProgress(30, 100);
    (void)dialog_.ShowMessage("done", "Keymill", MB_OK);
    dialog_.SetProgress(30, 10);
    dialog_.Show(30, false);
    // The bar is 30 characters wide, so 50 percent fills 15, 100 fills 30 and 10 fills 3. Each
    // draw starts with a carriage return. The message and the hiding of the bar each end the open
    // line with a newline first.
    EXPECT_EQ(out_.str(), "\r[###############---------------] 50% "
                          "\r[##############################] 100% \nKeymill: done\n"
                          "\r[###---------------------------] 10% \n");
}

TEST_F(ConsoleScriptTest, BackgroundCheckRunsWhileWaitingForATimer) {
    int checks = 0;
    // Checks run every 20 ms while RunModal waits, and a 60 ms timer leaves room for at least two.
    dialog_.SetBackgroundCheckInterval(std::chrono::milliseconds(20));
    dialog_.SetBackgroundCheck([&] { ++checks; });
    dialog_.script = {[&] {
        dialog_.SetTimer(9, std::chrono::milliseconds(60));
        return true;
    }};
    // Timer 9 reaches the recorder, whose OnTimer ends the dialog with 1303.
    EXPECT_EQ(dialog_.RunModal(events_), 1303);
    EXPECT_GE(checks, 2);
}

}  // namespace
}  // namespace keymill::cli
