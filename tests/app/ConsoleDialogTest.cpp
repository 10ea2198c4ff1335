/*
 * Checks the console dialog without a script. Message boxes are written as "caption: text" and
 * answered with their default button. Control state is kept in memory, and RunModal fires timers
 * until one of them ends it.
 */
#include "app/cli/ConsoleDialog.h"

#include <gtest/gtest.h>

#include <sstream>

namespace keymill::cli {
namespace {

TEST(ConsoleDialogTest, BoxesAreWrittenAndAnsweredWithTheDefaultButton) {
    struct Case {
        uint32_t flags;
        int32_t answer;
    };
    // MB_DEFBUTTON2 picks the second button of the pair; without it, the first button is the
    // answer.
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_YESNO | MB_ICONWARNING, IDYES},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO},  // 0x134, the security question
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        ConsoleDialog dialog(out);
        EXPECT_EQ(dialog.ShowMessage("first\r\rsecond\r\nthird", "Keymill", c.flags), c.answer)
            << c.flags;
        // A CRLF becomes one newline and each lone CR another, so the two CRs give an empty line.
        EXPECT_EQ(out.str(), "Keymill: first\n\nsecond\nthird\n");
    }
}

TEST(ConsoleDialogTest, KeepsControlStateAndReportsTextsWhenVerbose) {
    std::ostringstream out;
    // The second argument makes SetText echo its text, which is the only output expected below.
    ConsoleDialog dialog(out, true);
    dialog.SetText(1304, "TRNG, 1.0");
    EXPECT_EQ(dialog.GetText(1304), "TRNG, 1.0");
    // Unknown controls read as empty text and as disabled.
    EXPECT_EQ(dialog.GetText(9999), "");
    EXPECT_FALSE(dialog.IsEnabled(9999));
    dialog.Enable(1301, false);
    EXPECT_FALSE(dialog.IsEnabled(1301));
    dialog.AddListItem(1314, "110");
    dialog.AddListItem(1314, "300");
    dialog.SelectListItem(1314, 1);
    EXPECT_EQ(dialog.ListItemText(1314, dialog.SelectedListItem(1314)), "300");
    // An index past the two items clears the selection, which then reads -1.
    dialog.SelectListItem(1314, 7);
    EXPECT_EQ(dialog.SelectedListItem(1314), -1);
    EXPECT_EQ(dialog.ListCount(1315), 0);
    int pumped = 0;
    dialog.onPump = [&] { ++pumped; };
    dialog.Pump();
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(out.str(), "TRNG, 1.0\n");
}

TEST(ConsoleDialogTest, RunModalFiresTimersUntilEnded) {
    struct Events : DialogEvents {
        ConsoleDialog* dialog = nullptr;
        std::vector<int32_t> fired;
        void OnInit() override {
            dialog->SetTimer(2001, std::chrono::milliseconds(20));
            // Set after 2001 yet due first, so timers fire by due time: 7, then 2001, which ends
            // the dialog.
            dialog->SetTimer(7, std::chrono::milliseconds(1));
        }
        void OnCommand(ControlId, Notification) override {}
        void OnTimer(int32_t id) override {
            fired.push_back(id);
            if (id == 2001) {
                dialog->End(1303);
            }
        }
        void OnCloseRequest() override {}
    };
    std::ostringstream out;
    ConsoleDialog dialog(out);
    Events events;
    events.dialog = &dialog;
    EXPECT_EQ(dialog.RunModal(events), 1303);
    EXPECT_EQ(events.fired, (std::vector<int32_t>{7, 2001}));
}

}  // namespace
}  // namespace keymill::cli
