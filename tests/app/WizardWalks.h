#pragma once
// The page walks that every real window of the wizard must carry, written
// once against WizardWindow: each checks what the user sees on the way. A
// walk that ends the wizard says so; the others leave it open.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "platform/Utf8Path.h"
#include "sources/ComRecording.h"
#include "tests/app/WizardPageControls.h"
#include "tests/app/WizardWindow.h"

namespace keymill::test {

// Next, the source, Next: from page 1 to the summary.
inline void ToSummary(WizardWindow& w, ControlId source) {
    w.Click(wiz::kNext);
    w.Click(source);
    w.Click(wiz::kNext);
}

// From page 1 to the summary of a run that replaces the whole PAD (variant 2)
// from the random number file `file`, which the next Browse is answered with.
inline void ToSummaryOfAWholeFile(WizardWindow& w, const std::filesystem::path& file,
                                  const std::filesystem::path& hostFolder) {
    using namespace wiz;
    EXPECT_EQ(w.Title(), "Options");
    EXPECT_EQ(w.TextOf(kLocationField), Utf8FromPath(hostFolder));
    EXPECT_TRUE(w.Checked(kVariant1));
    w.Click(kVariant2);
    EXPECT_TRUE(w.Checked(kVariant2));
    EXPECT_FALSE(w.Checked(kVariant1));

    w.Click(kNext);  // the security question, then the archive is checked and backed up
    EXPECT_EQ(w.Title(), "Method");
    EXPECT_TRUE(w.Checked(kSourceFile));
    EXPECT_FALSE(w.Shown(kFileModeLabel));
    w.Click(kBrowse);
    EXPECT_TRUE(w.Shown(kFileModeLabel));
    EXPECT_EQ(w.TextOf(kFileModeLabel), "Activate random number file");
    EXPECT_EQ(w.TextOf(kFileField), Utf8FromPath(file));

    w.Click(kNext);  // the file is read and assessed here
    EXPECT_EQ(w.Title(), "Version 2 (Replace entire PAD-file; Size: 3 MB)");
    EXPECT_EQ(w.TextOf(kSourceLine), "Activate random number file");
    EXPECT_EQ(w.TextOf(kSourceValue), Utf8FromPath(file));
    EXPECT_EQ(w.TextOf(kLocationValue), Utf8FromPath(hostFolder));
}

// Next on the summary: page 4 shows the transfer with Next and Back disabled
// until page 5 shows the outcome, with only OK and "Open location" left.
inline void TransferToTheLastPage(WizardWindow& w) {
    using namespace wiz;
    w.Click(kNext);  // page 4, then the generation timer starts the work
    EXPECT_TRUE(w.Shown(kProgress));
    EXPECT_FALSE(w.Enabled(kNext));
    EXPECT_FALSE(w.Enabled(kBack));
    ASSERT_TRUE(w.WaitUntil([&] { return w.Shown(kFinalMessage); }));

    EXPECT_EQ(w.TextOf(kNext), "OK");
    EXPECT_EQ(w.TextOf(kBack), "Open location");
    EXPECT_FALSE(w.Shown(kCancel));
    EXPECT_FALSE(w.Shown(kProgress));
    EXPECT_TRUE(w.Enabled(kNext));
}

// From page 1, where `next` presses Next the way the test has chosen, to page
// 2: every source shows its own controls and enables only its own, and Back
// goes from the summary to page 1 again.
inline void WalkThePagesAndBack(WizardWindow& w, const WizardPageControls& pages,
                                const std::function<void()>& next) {
    using namespace wiz;
    EXPECT_EQ(w.ShownOf(pages.watched), pages.page1);
    EXPECT_FALSE(w.Enabled(kBack));
    next();
    EXPECT_EQ(w.ShownOf(pages.watched), pages.page2);
    EXPECT_TRUE(w.Enabled(kBrowse));
    EXPECT_FALSE(w.Enabled(kPortList));
    EXPECT_FALSE(w.Enabled(kAudioDevices));

    w.Click(kSourceHardware);
    EXPECT_TRUE(w.Checked(kSourceHardware));
    EXPECT_FALSE(w.Checked(kSourceFile));
    std::set<ControlId> hardware = pages.page2;
    hardware.insert(pages.serial.begin(), pages.serial.end());
    EXPECT_EQ(w.ShownOf(pages.watched), hardware);
    EXPECT_TRUE(w.Enabled(kPortList));
    EXPECT_FALSE(w.Enabled(kBrowse));
    EXPECT_FALSE(w.Enabled(kFileField));

    w.Click(kSourceSound);
    EXPECT_EQ(w.ShownOf(pages.watched), With(pages.page2, {kSoundHint}));
    EXPECT_TRUE(w.Enabled(kAudioDevices));
    EXPECT_FALSE(w.Enabled(kPortList));
    EXPECT_FALSE(w.Enabled(kBrowse));

    w.Click(kSourceFile);
    EXPECT_EQ(w.ShownOf(pages.watched), pages.page2);
    w.Click(kBrowse);
    EXPECT_EQ(w.ShownOf(pages.watched), With(pages.page2, {kFileModeLabel}));
    w.Click(kSourceSound);
    EXPECT_EQ(w.ShownOf(pages.watched), With(pages.page2, {kSoundHint}));
    w.Click(kSourceFile);

    w.Click(kNext);
    EXPECT_EQ(w.ShownOf(pages.watched), pages.page3);
    EXPECT_TRUE(w.Enabled(kBack));
    w.Click(kBack);
    EXPECT_EQ(w.Title(), "Method");
    EXPECT_EQ(w.ShownOf(pages.watched), With(pages.page2, {kFileModeLabel}));
    w.Click(kBack);
    EXPECT_EQ(w.Title(), "Options");
    EXPECT_EQ(w.ShownOf(pages.watched), pages.page1);
    EXPECT_FALSE(w.Enabled(kBack));
}

// Cancel on each page of `pageNumbers` ends the wizard, and so does the close
// box (page 0) outside a transfer: each in a new window whose Browse takes `file`.
inline void CancelAndCloseEndTheWizard(WizardWindow& w, std::initializer_list<int> pageNumbers,
                                       const std::filesystem::path& file,
                                       const WizardPageControls& pages) {
    using namespace wiz;
    for (int page : pageNumbers) {
        w.Fresh();
        w.AnswerBrowseWith(file);
        const int32_t result = w.Run([&] {
            if (page == 0) {
                w.CloseBox();
                return;
            }
            w.Click(kNext);
            if (page == 3) {
                w.Click(kBrowse);
                w.Click(kNext);
                EXPECT_EQ(w.ShownOf(pages.watched), pages.page3);
            }
            w.Click(kCancel);
        });
        EXPECT_EQ(result, page == 0 ? wizard::kClosed : wizard::kCancelled) << page;
    }
}

// A transfer from the sound card that the test's presser cancels twice, the
// question answered No and then Yes (`presses` counts them): back on the
// summary, ready for another try; Cancel then ends the wizard.
inline void TransferCancelledOnSecondAsking(WizardWindow& w, const int& presses) {
    using namespace wiz;
    w.Click(kNext);
    ASSERT_TRUE(w.WaitUntil([&] { return presses == 2 && w.Shown(kSourceLine); }));
    EXPECT_FALSE(w.Shown(kProgress));
    EXPECT_TRUE(w.Enabled(kNext));
    EXPECT_TRUE(w.Enabled(kCancel));
    w.Click(kCancel);
}

// The boxes of TransferCancelledOnSecondAsking: the security question, and
// the cancel question twice.
inline void ExpectTwoCancelQuestions(const WizardWindow& w) {
    const std::vector<ShownBox> boxes = w.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(boxes[i].text, "Cancel current process?");
        EXPECT_EQ(boxes[i].caption, "Keymill");
    }
}

// One port offered: it is taken, there being nothing to choose.
inline void ExpectTheOnlyPortTaken(const WizardWindow& w, const cCOMrecording& generator,
                                   const std::string& port) {
    ASSERT_EQ(w.ListCount(wiz::kPortList), 1);
    EXPECT_EQ(w.ListSelection(wiz::kPortList), 0);
    EXPECT_EQ(generator.Port(), port);
}

// Two ports offered: none is chosen for the user, and the user's choices in
// the lists reach the generator. Ends the wizard with Cancel.
inline void ChooseAmongTwoPorts(WizardWindow& w, const cCOMrecording& generator,
                                const std::string& first, const std::string& second) {
    using namespace wiz;
    EXPECT_EQ(w.ListCount(kPortList), 2);
    EXPECT_EQ(w.ListSelection(kPortList), -1);
    EXPECT_EQ(generator.Port(), "");
    w.Click(kNext);
    w.Click(kSourceHardware);
    w.Choose(kPortList, 0);
    EXPECT_EQ(generator.Port(), first);
    w.Choose(kPortList, 1);
    EXPECT_EQ(generator.Port(), second);
    const int parity = w.ListSelection(kParityList);
    w.Choose(kParityList, parity + 1);
    EXPECT_EQ(generator.ParityType(), parity + 1);
    EXPECT_EQ(generator.ParityEnabled(), 1);
    w.Click(kCancel);
}

}  // namespace keymill::test
