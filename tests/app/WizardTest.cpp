// The wizard's whole behaviour, headless: a scripted dialog clicks through the
// pages while a host folder made by code takes the new PAD, passphrase file
// and archive copies. Sources are real: files, a generator simulator on a
// pseudo-terminal, and ALSA capture routed to a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/QualityReportText.h"
#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "keymaterial/PadAnalyzer.h"
#include "keymaterial/PadScrawler.h"
#include "keymaterial/QualityReport.h"
#include "keymaterial/VelHash.h"
#include "tests/app/WizardFixture.h"
#include "tests/sources/AlsaTestHome.h"
#include "tests/support/ScriptedDialog.h"
#include "tools/GeneratorSim.h"

namespace keymill {
namespace {

using namespace wiz;
using test::kVariant1Size;
using test::kVariant2Size;
using test::ReadBytes;
using test::ScriptedDialog;
using test::SeededBytes;

// The PAD a Variant 1 generation leaves: the old head, the new bytes as its tail.
std::vector<uint8_t> RenewedTail(const std::vector<uint8_t>& oldPad, const std::vector<uint8_t>& tail) {
    // Keeps the first oldPad.size() - tail.size() bytes of the old PAD and appends the tail, so
    // the result has the old PAD's length. With a 10-byte old PAD and a 3-byte tail, bytes 0 to 6
    // stay and the tail fills 7 to 9. The tail must be no longer than the old PAD.
    std::vector<uint8_t> pad(oldPad.begin(), oldPad.end() - static_cast<std::ptrdiff_t>(tail.size()));
    pad.insert(pad.end(), tail.begin(), tail.end());
    return pad;
}

// The check value of a passphrase (Windows-1252 bytes) over a PAD file, with
// the passphrase block laid out by hand.
CheckValueBytes ExpectedCheckValue(const std::filesystem::path& pad, const std::string& cp1252) {
    // Loads the PAD into a fresh engine, builds the 64-byte passphrase block without the wizard's
    // help and asks the engine for the check value, so a match shows the wizard built the same
    // block. Each engine call is expected to return 1. The passphrase needs at least one byte,
    // because the fill loop takes its index modulo n, and at most 62, so the two length digits
    // still fit.
    C_VEL_SC_ENGINE engine;
    EXPECT_EQ(engine.AllocateWorkingMemory(), 1);
    PadId id{};
    EXPECT_EQ(engine.LoadPad(pad, id), 1);
    const std::size_t n = cp1252.size();
    // Zero-initialised, though the three loops below write every byte from 0 to 63.
    std::array<uint8_t, 64> block{};
    const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        block[i] = static_cast<uint8_t>(cp1252[i]);
    }
    // The length follows the passphrase as two uppercase hex digits, high nibble first: a 14-byte
    // passphrase gives '0' then 'E'.
    block[n] = static_cast<uint8_t>(hex[n >> 4]);
    block[n + 1] = static_cast<uint8_t>(hex[n & 15]);
    // The rest of the block repeats the passphrase from its first byte. For "abc" (n = 3),
    // position 5 takes byte (5 - 3 - 2) % 3 = 0, so positions 5 onward read "abcabc…".
    for (std::size_t i = n + 2; i < 64; ++i) {
        block[i] = static_cast<uint8_t>(cp1252[(i - n - 2) % n]);
    }
    // The engine gets the passphrase length n with the block, not the 64 bytes written.
    engine.SetPassphrase(block, static_cast<int32_t>(n));
    CheckValueBytes value{};
    EXPECT_EQ(engine.CheckValue(value), 1);
    return value;
}

using test::LevelledWav;

// Each case runs against the base fixture's host folder, old PAD and passphrase file. d_ is the
// scripted dialog whose script steps, queued answers and pump hook drive the Wizard while Run() is
// in progress.
class WizardTest : public test::HostProgramTest {
protected:
    void SetUp() override {
        HostProgramTest::SetUp();
        // Built after the base setup so program() already exists; every case gets a fresh wizard
        // on the same dialog d_.
        wizard_ = std::make_unique<Wizard>(program(), d_);
    }
    // Destroys the wizard, which was handed d_, while d_ is still alive.
    void TearDown() override { wizard_.reset(); }

    // Reads the live generation state through the wizard's driver, so checks made inside script
    // steps or pump hooks see the page as it is at that moment.
    GenerationState& state() { return wizard_->Driver().State(); }
    int32_t page() { return state().page; }
    // Browse, the mode from the popup menu, and the file from the file dialog.
    void ChooseFile(int32_t menuCommand, const std::filesystem::path& file) {
        // Both answers are queued before the click, because Browse pops the menu and then the file
        // dialog, and each takes its next queued answer.
        d_.menuAnswers.push_back(menuCommand);
        d_.fileAnswers.emplace_back(file);
        d_.Click(kBrowse);
    }
    // The way from page 1 to the summary, for the scripts that go on from there:
    // Next, the file with its mode (or the sound card), Next.
    using Steps = std::vector<std::function<void()>>;
    // file is captured by value because the steps run later, during Run(), after this call has
    // returned.
    Steps ToSummaryWithFile(int32_t menuCommand, const std::filesystem::path& file) {
        return {[this] { d_.Click(kNext); },
                [this, menuCommand, file] { ChooseFile(menuCommand, file); },
                [this] { d_.Click(kNext); }};
    }
    // The same three steps, but the sound-card radio button takes the place of Browse, so no
    // answers need queuing.
    Steps ToSummaryWithSound() {
        return {[this] { d_.Click(kNext); }, [this] { d_.Click(kSourceSound); },
                [this] { d_.Click(kNext); }};
    }
    // Appends next after first. first is taken by value, so the caller's list is left alone.
    static Steps Then(Steps first, const Steps& next) {
        first.insert(first.end(), next.begin(), next.end());
        return first;
    }
    // A file where the archive folder of `pad` belongs, so its backup fails.
    std::filesystem::path BlockBackupOf(const std::vector<uint8_t>& pad) {
        const auto blocker = hostFolder_ / "archive" / test::Sha256Text(pad);
        std::filesystem::create_directories(hostFolder_ / "archive");
        test::WriteBytes(blocker, std::vector<uint8_t>{0});
        return blocker;
    }
    // Texts of every message box the dialog showed, in order. In most cases index 0 is the
    // security question raised by the first Next on page 1.
    [[nodiscard]] std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : d_.boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }
    // The passphrase file holds the old check values with the identifier of the new PAD.
    void ExpectPassphrasesKept() {
        const test::PhrContent phr = CurrentPhr();
        EXPECT_EQ(phr.padId, test::PadIdOf(hostFolder_ / "PAD"));
        EXPECT_NE(phr.padId, oldPhr_.padId);
        for (std::size_t i = 0; i < phr.entries.size(); ++i) {
            EXPECT_EQ(phr.entries[i].used, oldPhr_.entries[i].used) << i;
            EXPECT_EQ(phr.entries[i].value, oldPhr_.entries[i].value) << i;
        }
    }
    // Both the replaced and the new PAD have their copy in the archive.
    void ExpectArchived(const std::vector<uint8_t>& newPad) {
        EXPECT_TRUE(ReadBytes(ArchiveCopy(oldPad_)) == oldPad_);
        EXPECT_TRUE(ReadBytes(ArchiveCopy(newPad)) == newPad);
    }
    // Page 5 shows catalogue texts 31 and 32 joined by CRLF. Next reads OK and Back reads "Open
    // location". Cancel and the progress bar are hidden, the PAD buffer is empty, and the
    // quality-report button is shown.
    void ExpectFinishedPage() {
        EXPECT_EQ(page(), gen::kPageFinished);
        EXPECT_TRUE(d_.IsVisible(kFinalMessage));
        EXPECT_EQ(d_.GetText(kFinalMessage), program().Text(31) + "\r\n" + program().Text(32));
        EXPECT_EQ(d_.GetText(kNext), "OK");
        EXPECT_EQ(d_.GetText(kBack), "Open location");
        EXPECT_FALSE(d_.IsVisible(kCancel));
        EXPECT_FALSE(d_.IsVisible(kProgress));
        EXPECT_TRUE(program().padBuffer.empty());
        EXPECT_TRUE(d_.IsVisible(kQualityReport));
        EXPECT_EQ(d_.GetText(kQualityReport), "Quality report\u2026");
    }

    // Declared before wizard_, so the wizard, which is handed d_ when it is built, is destroyed
    // first.
    ScriptedDialog d_;
    std::unique_ptr<Wizard> wizard_;
};

// Build() alone, without Run(), lays out the dialog. The checks cover its size, captions, default
// radio choices, the controls that start disabled, the progress range and the serial-list
// defaults.
TEST_F(WizardTest, BuildsTheDialog) {
    wizard_->Build();
    EXPECT_EQ(d_.width, 379);
    EXPECT_EQ(d_.height, 247);
    EXPECT_EQ(d_.GetText(kDialogWindow), "Keymill");
    EXPECT_EQ(d_.GetText(kLocationField), hostFolder_.string());
    EXPECT_EQ(d_.GetText(kLocationCaption), "Location  ( PAD, vel.phr, ... )");
    EXPECT_EQ(d_.GetText(kVariant1), "Version 1 (Passphrases will remain; Size: 1 MB)");
    EXPECT_EQ(d_.GetText(kVariant2), "Version 2 (Replace entire PAD-file; Size: 3 MB)");
    EXPECT_TRUE(d_.IsChecked(kVariant1));
    EXPECT_TRUE(d_.IsChecked(kSourceFile));
    // On page 1, Back has no earlier page to go to. The port list, audio-device button and
    // file-mode label wait for their source on page 2.
    for (ControlId id : {kBack, kAudioDevices, kPortList, kFileModeLabel}) {
        EXPECT_FALSE(d_.IsEnabled(id)) << id;
    }
    EXPECT_EQ(d_.At(kProgress).low, 0);
    EXPECT_EQ(d_.At(kProgress).high, 100);
    EXPECT_EQ(d_.ListCount(kPortList), 0);
    EXPECT_GT(d_.ListCount(kBaudList), 0);
    // The default baud rate reappears later in the hardware source value "256000,8,N,1".
    EXPECT_EQ(d_.ListItemText(kBaudList, d_.SelectedListItem(kBaudList)), "256000");
    EXPECT_GT(d_.ListCount(kStopBitsList), 0);
    EXPECT_EQ(state().targetPath, hostFolder_ / "PAD");
    // Enter goes on, Escape cancels; the backend's own texts speak Keymill's language.
    EXPECT_EQ(d_.defaultButton, kNext);
    EXPECT_EQ(d_.cancelButton, kCancel);
    EXPECT_EQ(d_.language, "en");
}

TEST_F(WizardTest, SinglePortIsPreselected) {
    // Two simulators provide two real pseudo-terminal paths as port candidates. With two
    // candidates nothing is preselected and the generator gets no port. With one, Build() selects
    // it and sets it on the generator.
    std::vector<std::unique_ptr<tools::GeneratorSim>> ptys;
    std::vector<std::string> paths;
    for (int i = 0; i < 2; ++i) {
        ptys.push_back(std::make_unique<tools::GeneratorSim>());
        std::string error;
        ASSERT_TRUE(ptys.back()->Open(error)) << error;
        paths.push_back(ptys.back()->SlavePath());
    }
    // The generator belongs to program() and is shared by both wizards below.
    cCOMrecording& generator = *program().generator;

    generator.SetPortCandidates(paths);
    wizard_->Build();
    EXPECT_EQ(d_.ListCount(kPortList), 2);
    EXPECT_EQ(d_.SelectedListItem(kPortList), -1);
    EXPECT_EQ(generator.Port(), "");

    // A second Wizard, on a dialog of its own, sees the narrowed candidate list when Build() runs.
    generator.SetPortCandidates({paths[1]});
    ScriptedDialog single;
    Wizard(program(), single).Build();
    ASSERT_EQ(single.ListCount(kPortList), 1);
    EXPECT_EQ(single.SelectedListItem(kPortList), 0);
    EXPECT_EQ(generator.Port(), paths[1]);
}

TEST_F(WizardTest, SerialListsSetTheGenerator) {
    cCOMrecording& generator = *program().generator;
    // Position of text in texts, or texts.size() when it is absent.
    auto index = [](const std::vector<std::string>& texts, const std::string& text) {
        return static_cast<int>(std::find(texts.begin(), texts.end(), text) - texts.begin());
    };
    // The lists are chosen from where the user sees them: page 2, hardware source.
    d_.script = {[&] { d_.Click(kNext); },
                 [&] {
                     // An ASSERT inside a step only returns from that lambda.
                     ASSERT_TRUE(d_.Click(kSourceHardware));
                     d_.Choose(kBaudList, index(generator.BaudTexts(), "9600"));
                     d_.Choose(kDataBitsList, index(generator.DataBitsTexts(), "7"));
                     // Choose takes an index into the list. Parity index 2 and stop-bits index 2
                     // give the "E" and the "2" in the settings text; parity index 0 then turns
                     // parity off.
                     d_.Choose(kParityList, 2);
                     d_.Choose(kStopBitsList, 2);
                     EXPECT_EQ(generator.SettingsText(), "9600,7,E,2");
                     EXPECT_EQ(generator.ParityEnabled(), 1);
                     d_.Choose(kParityList, 0);
                     EXPECT_EQ(generator.ParityEnabled(), 0);
                 }};
    // The script ends with the wizard still open, and Run() returns -1, as in the other cases that
    // neither finish nor cancel.
    EXPECT_EQ(wizard_->Run(), -1);
}

TEST_F(WizardTest, CancelAndCloseEndTheWizard) {
    // Cancel on page 2 ends with kCancelled. The single box is the security question from the
    // first Next, asked because the fixture's host already holds a PAD.
    d_.script = {[&] { d_.Click(kNext); }, [&] { d_.Click(kCancel); }};
    EXPECT_EQ(wizard_->Run(), wizard::kCancelled);
    EXPECT_EQ(d_.boxes.size(), 1u);

    // The close box on page 1 ends with kClosed before any question is asked.
    ScriptedDialog other;
    Wizard closing(program(), other);
    other.script = {[&] { other.Close(); }};
    EXPECT_EQ(closing.Run(), wizard::kClosed);
    EXPECT_TRUE(other.boxes.empty());

    // The keys do what the buttons do.
    ScriptedDialog keys;
    // Enter acts as Next, which asks the security question, and Escape acts as Cancel. Each press
    // must report that it was taken.
    Wizard keyed(program(), keys);
    keys.script = {[&] { EXPECT_TRUE(keys.PressEnter()); },
                   [&] { EXPECT_TRUE(keys.PressEscape()); }};
    EXPECT_EQ(keyed.Run(), wizard::kCancelled);
    EXPECT_EQ(keys.boxes.size(), 1u);
}

TEST_F(WizardTest, SecurityQuestionAnsweredNoKeepsPageOne) {
    // The queued No answers the security question that the first Next raises.
    d_.boxAnswers.push_back(IDNO);
    d_.script = {[&] {
        d_.Click(kNext);
        EXPECT_EQ(page(), gen::kPageOptions);
        // No archive folder exists, so answering No stops the step before any backup is made.
        EXPECT_FALSE(std::filesystem::exists(hostFolder_ / "archive"));
    }};
    (void)wizard_->Run();
    ASSERT_EQ(d_.boxes.size(), 1u);
    EXPECT_EQ(d_.boxes[0].caption, "Security question");
}

TEST_F(WizardTest, NoPadYetAsksNoQuestion) {
    // Without a PAD there is nothing to replace, so Next asks nothing and moves straight to page 2
    // with the Variant 1 size.
    std::filesystem::remove(hostFolder_ / "PAD");
    d_.script = {[&] {
        d_.Click(kNext);
        EXPECT_EQ(page(), gen::kPageSource);
        EXPECT_EQ(state().padSize, kVariant1Size);
    }};
    (void)wizard_->Run();
    EXPECT_TRUE(d_.boxes.empty());
}

TEST_F(WizardTest, ButtonsAreIgnoredWhileAStepRuns) {
    bool pressed = false;
    // The hook runs on each pump of the dialog. While the first Next's step is still running, the
    // page is still page 1, so these three presses reach the wizard mid-step. The pressed flag
    // limits them to one round.
    d_.onEveryPump = [&] {
        if (!pressed && page() == gen::kPageOptions) {
            pressed = true;
            d_.Click(kNext);
            d_.Click(kCancel);
            d_.Close();
        }
    };
    d_.script = {[&] { d_.Click(kNext); }};
    EXPECT_EQ(wizard_->Run(), -1);  // neither Cancel nor the close box ended it
    EXPECT_TRUE(pressed);
    // The step ran to its end despite the presses: it reached page 2 and made the archive copy of
    // the old PAD.
    EXPECT_EQ(page(), gen::kPageSource);
    EXPECT_EQ(d_.boxes.size(), 1u);  // one security question only
    EXPECT_TRUE(ReadBytes(ArchiveCopy(oldPad_)) == oldPad_);
}

TEST_F(WizardTest, InconsistentArchiveKeepsPageOne) {
    // An archive folder named by the hash of three bytes, but holding a PAD of other bytes, makes
    // the archive disagree with its own names.
    const auto bogus = hostFolder_ / "archive" / test::Sha256Text({1, 2, 3});
    std::filesystem::create_directories(bogus);
    test::WriteBytes(bogus / "PAD", std::vector<uint8_t>{4, 5, 6});
    d_.script = {[&] { d_.Click(kNext); }};
    (void)wizard_->Run();
    EXPECT_EQ(page(), gen::kPageOptions);
    // The warning is the second box, after the security question. Its text names the archive
    // folder and appends catalogue text 70.
    ASSERT_EQ(d_.boxes.size(), 2u);
    EXPECT_EQ(d_.boxes[1].text, "Inconsistent folder storage.\r\n\r\n" + hostFolder_.string() +
                                    "archive/\r\n\r\n\r\n" + program().Text(70));
    EXPECT_EQ(d_.boxes[1].caption, "Keymill");
    EXPECT_EQ(d_.boxes[1].flags, MB_ICONWARNING);
    // The check stops the step before the current PAD is copied.
    EXPECT_FALSE(std::filesystem::exists(ArchiveCopy(oldPad_)));
}

TEST_F(WizardTest, FailedBackupOfTheCurrentPadKeepsPageOne) {
    // A file where the archive folder belongs.
    test::WriteBytes(hostFolder_ / "archive", std::vector<uint8_t>{0});
    d_.script = {[&] { d_.Click(kNext); }};
    (void)wizard_->Run();
    EXPECT_EQ(page(), gen::kPageOptions);
    ASSERT_EQ(d_.boxes.size(), 2u);
    // rfind(prefix, 0) == 0 tests that the text starts with prefix; the rest of the text holds the
    // system's error detail.
    EXPECT_EQ(d_.boxes[1].text.rfind("The backup copy of the current PAD file failed.\r\n\r\n", 0), 0u)
        << d_.boxes[1].text;
}

TEST_F(WizardTest, PageControlsFollowPageAndSource) {
    // Only these controls are polled, so each expected set describes just their visibility.
    const std::vector<ControlId> watched = {
        kVariant1,   kVariant2,    kLocationCaption, kLocationField, kSourceFile,  kSourceHardware,
        kSourceSound, kSoundHint,  kFileField,       kBrowse,        kPortList,    kAudioDevices,
        kFileModeLabel, kBaudList, kStopBitsLabel,   kSourceLine,    kSourceValue, kLocationLine,
        kLocationValue, kProgress, kInfo1,           kInfo2,         kFinalMessage, kCancel};
    auto visible = [&] {
        std::set<ControlId> shown;
        for (ControlId id : watched) {
            if (d_.IsVisible(id)) {
                shown.insert(id);
            }
        }
        return shown;
    };
    // Every source shows these on page 2; each radio button adds its own extras through with().
    const std::set<ControlId> page2 = {kSourceFile, kSourceHardware, kSourceSound, kFileField,
                                       kBrowse,     kPortList,       kAudioDevices, kCancel};
    auto with = [](std::set<ControlId> s, std::initializer_list<ControlId> more) {
        s.insert(more);
        return s;
    };
    // The file is only chosen, in the third step; its bytes matter only if it is read.
    const auto file = WriteSourceFile("random.bin", SeededBytes(5, kVariant1Size));
    d_.script = {
        [&] {
            EXPECT_EQ(visible(), (std::set<ControlId>{kVariant1, kVariant2, kLocationCaption,
                                                      kLocationField, kCancel}));
            d_.Click(kNext);
            EXPECT_EQ(d_.GetText(kHeader), "Method");
            EXPECT_EQ(visible(), page2);
            EXPECT_TRUE(d_.IsEnabled(kBack));
            EXPECT_TRUE(d_.IsEnabled(kBrowse));
            EXPECT_FALSE(d_.IsEnabled(kPortList));
        },
        [&] {
            // Hardware adds the serial lists and enables the port list, while Browse and the
            // audio-device button become disabled.
            d_.Click(kSourceHardware);
            EXPECT_EQ(visible(), with(page2, {kBaudList, kStopBitsLabel}));
            EXPECT_TRUE(d_.IsEnabled(kPortList));
            EXPECT_FALSE(d_.IsEnabled(kBrowse));
            EXPECT_FALSE(d_.IsEnabled(kAudioDevices));
            // Sound adds the hint and disables the file field along with the port list.
            d_.Click(kSourceSound);
            EXPECT_EQ(visible(), with(page2, {kSoundHint}));
            EXPECT_TRUE(d_.IsEnabled(kAudioDevices));
            EXPECT_FALSE(d_.IsEnabled(kPortList));
            EXPECT_FALSE(d_.IsEnabled(kFileField));
        },
        // The file-mode label appears only with a chosen file and the file source.
        [&] {
            d_.Click(kSourceFile);
            EXPECT_FALSE(d_.IsVisible(kFileModeLabel));
            ChooseFile(kMenuActivate, file);
            EXPECT_TRUE(d_.IsVisible(kFileModeLabel));
            EXPECT_EQ(d_.GetText(kFileModeLabel), "Activate random number file");
            EXPECT_EQ(d_.GetText(kFileField), file.string());
            d_.Click(kSourceHardware);
            EXPECT_FALSE(d_.IsVisible(kFileModeLabel));
            d_.Click(kSourceSound);
            EXPECT_FALSE(d_.IsVisible(kFileModeLabel));
            d_.Click(kSourceFile);
            EXPECT_TRUE(d_.IsVisible(kFileModeLabel));
            // A cancelled choice keeps the file and the mode its label names.
            d_.menuAnswers.push_back(kMenuPrepare);
            d_.fileAnswers.emplace_back(std::nullopt);
            d_.Click(kBrowse);
            EXPECT_EQ(state().fileMode, gen::kActivateFile);
            EXPECT_EQ(state().filePath, file);
            EXPECT_EQ(d_.GetText(kFileModeLabel), "Activate random number file");
            // A dismissed menu opens no file dialog.
            d_.Click(kBrowse);
            EXPECT_EQ(d_.fileRequests.size(), 2u);
        },
        [&] {
            d_.Click(kNext);
            EXPECT_EQ(page(), gen::kPageSummary);
            // The summary hides all of page 2 and shows the source and location lines.
            EXPECT_EQ(visible(), (std::set<ControlId>{kSourceLine, kSourceValue, kLocationLine,
                                                      kLocationValue, kCancel}));
            d_.Click(kBack);
            EXPECT_EQ(page(), gen::kPageSource);
            // Going back to page 2 keeps the chosen file, so its mode label shows again.
            EXPECT_EQ(visible(), with(page2, {kFileModeLabel}));
            // The activated file is read again on the next Next.
            EXPECT_TRUE(program().padBuffer.empty());
            d_.Click(kBack);
            EXPECT_EQ(page(), gen::kPageOptions);
            EXPECT_EQ(d_.GetText(kHeader), "Options");
            // Back is disabled again on page 1, as after Build().
            EXPECT_FALSE(d_.IsEnabled(kBack));
            EXPECT_EQ(visible(), (std::set<ControlId>{kVariant1, kVariant2, kLocationCaption,
                                                      kLocationField, kCancel}));
        },
    };
    (void)wizard_->Run();
    // The popup menu offers the two modes around a separator.
    ASSERT_FALSE(d_.menus.empty());
    // Three items: Prepare, a separator with command 0, then Activate.
    ASSERT_EQ(d_.menus[0].size(), 3u);
    EXPECT_EQ(d_.menus[0][0].command, kMenuPrepare);
    EXPECT_EQ(d_.menus[0][0].text, "Prepare multimedia file");
    EXPECT_EQ(d_.menus[0][1].command, 0);
    EXPECT_EQ(d_.menus[0][2].command, kMenuActivate);
}

TEST_F(WizardTest, ActivatedRandomFileReplacesTheWholePad) {
    // Ten bytes more than Variant 2 takes; only the first kVariant2Size bytes may become the PAD.
    const std::vector<uint8_t> random = SeededBytes(21, kVariant2Size + 10);
    const auto file = WriteSourceFile("random.bin", random);
    const std::vector<uint8_t> newPad(random.begin(), random.begin() + kVariant2Size);
    // Umlauts and sharp s are single Windows-1252 bytes in the passphrase block.
    const std::string passphrase = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    // Entry and confirmation agree, so the first prompt is accepted. The dialog returns UTF-8, and
    // the check value below is computed from the same 14 characters as Windows-1252 bytes.
    d_.passphraseAnswers.emplace_back(std::pair{passphrase, passphrase});
    d_.script = {
        [&] { d_.Click(kVariant2); },
        [&] { d_.Click(kNext); },
        [&] { ChooseFile(kMenuActivate, file); },
        [&] {
            d_.Click(kNext);
            EXPECT_EQ(page(), gen::kPageSummary);
            EXPECT_EQ(d_.GetText(kHeader), "Version 2 (Replace entire PAD-file; Size: 3 MB)");
            EXPECT_EQ(d_.GetText(kSourceLine), "Activate random number file");
            EXPECT_EQ(d_.GetText(kSourceValue), file.string());
            // Info2 shows the PAD size with thousands separators.
            EXPECT_EQ(d_.GetText(kInfo2), "3,293,184 Bytes");
        },
        [&] { d_.Click(kNext); },
        [&] {
            ExpectFinishedPage();
            d_.Click(kBack);
            // Back on the finished page opens the host folder and leaves the wizard on page 5.
            EXPECT_EQ(d_.openedFolders, std::vector<std::filesystem::path>{hostFolder_});
            EXPECT_EQ(page(), gen::kPageFinished);
            // The report is of the bytes just installed, taken before they were wiped.
            EXPECT_TRUE(d_.qualityReports.empty());
            d_.Click(kQualityReport);
            ASSERT_EQ(d_.qualityReports.size(), 1u);
            const QualityReportView& view = d_.qualityReports[0];
            // The figures are recomputed here from newPad, independently of the wizard, and must
            // equal the report's counts.
            const QualityFigures figures = ReportOf(newPad);
            EXPECT_EQ(view.counts, figures.counts);
            EXPECT_EQ(view.caption, "Quality report of the new PAD file");
            EXPECT_NE(view.heading.find("3,293,184 bytes"), std::string::npos) << view.heading;
            ASSERT_EQ(view.rows.size(), 8u);
            EXPECT_EQ(view.rows[3].figure, "Arithmetic mean of the bytes");
            EXPECT_EQ(view.rows[3].value,
                      DecimalText(figures.arithmeticMean, 4, program().catalogue));
            EXPECT_EQ(view.rows[3].random, "close to 127.5");
            ASSERT_EQ(view.guides.size(), 4u);
            EXPECT_TRUE(view.guides[0].expected);
            // The expected count per byte value is the size over 256: 3,293,184 / 256 = 12,864.
            // The fourth guide is four times that, 51,456, as its label states.
            EXPECT_EQ(view.guides[0].count, 12864.0);
            EXPECT_EQ(view.guides[3].count, 4 * 12864.0);
            EXPECT_EQ(view.guides[3].label, "sound card: highest count allowed (4E): 51456.0");
        },
        [&] { d_.Click(kNext); },
    };
    EXPECT_EQ(wizard_->Run(), wizard::kFinished);
    // Only the security question appears: no refusal and no error.
    EXPECT_EQ(BoxTexts().size(), 1u);

    // Variant 2 asks once for the first passphrase, limited to 64 characters.
    ASSERT_EQ(d_.passphrasePrompts.size(), 1u);
    EXPECT_EQ(d_.passphrasePrompts[0].heading, "Enter your first passphrase here!");
    EXPECT_EQ(d_.passphrasePrompts[0].entryLabel, "Enter new passphrase:");
    EXPECT_EQ(d_.passphrasePrompts[0].confirmLabel, "Confirm passphrase:");
    EXPECT_EQ(d_.passphrasePrompts[0].maxLength, 64);

    EXPECT_TRUE(CurrentPad() == newPad);
    const test::PhrContent phr = CurrentPhr();
    EXPECT_EQ(phr.padId, test::PadIdOf(hostFolder_ / "PAD"));
    // After Variant 2 only entry 1 is marked used; it holds the first passphrase's check value.
    for (std::size_t i = 0; i < phr.entries.size(); ++i) {
        EXPECT_EQ(phr.entries[i].used, i == 1) << i;
    }
    EXPECT_EQ(phr.entries[1].value,
              ExpectedCheckValue(hostFolder_ / "PAD", "Gr\xFC\xDF" "e aus K\xF6ln"));
    ExpectArchived(newPad);
    // The first passphrase is not kept in the program once it has been written.
    EXPECT_TRUE(program().firstPassphrase.Empty());
}

TEST_F(WizardTest, ActivatedWavFileRenewsTheTail) {
    const std::vector<uint8_t> low = SeededBytes(22, kVariant1Size);
    // The WAV is built from low, and the renewed tail must equal low exactly.
    const auto file = WriteSourceFile("noise.wav", LevelledWav(low));
    d_.script = Then(ToSummaryWithFile(kMenuActivate, file), {
        [&] { d_.Click(kNext); },
        [&] { ExpectFinishedPage(); },
    });
    (void)wizard_->Run();
    EXPECT_EQ(BoxTexts().size(), 1u);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, low);
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectPassphrasesKept();
    ExpectArchived(newPad);
    // Variant 1 keeps the passphrases, so no prompt is shown.
    EXPECT_TRUE(d_.passphrasePrompts.empty());
}

TEST_F(WizardTest, PreparedMultimediaFileRenewsTheTail) {
    const auto media = WriteSourceFile("photo.jpg", SeededBytes(31, 300000));
    // The scrawler's result for this file and size, from a scrawler of its own.
    std::vector<uint8_t> expected(kVariant1Size);
    // A separate scrawler computes what the wizard's scrawler should produce for the same file and
    // the Variant 1 size. Run returns 0 on success here.
    cPADscrawler reference;
    reference.SetTarget(expected);
    reference.PadSize(kVariant1Size);
    ASSERT_EQ(reference.Run(media, false, dir_.path() / "reference.pad", false), 0);

    // The page's settling time keeps its real figure here (the scripted
    // dialog records the delay instead of waiting).
    program().timing.pageSettle = GenerationTiming{}.pageSettle;
    // Pauses long against the progress steps, so every stage's percent is seen.
    program().timing.progressStep = std::chrono::milliseconds(1);
    program().scrawler->SetTiming({std::chrono::milliseconds(4), std::chrono::milliseconds(4)});
    // Records the progress position whenever it changes on the transfer page, so percents keeps
    // each step in the order it was shown.
    std::vector<int> percents;
    d_.onEveryPump = [&] {
        if (page() == gen::kPageTransfer &&
            (percents.empty() || percents.back() != d_.At(kProgress).position)) {
            percents.push_back(d_.At(kProgress).position);
        }
    };
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] { ChooseFile(kMenuPrepare, media); },
        [&] {
            EXPECT_EQ(d_.GetText(kFileModeLabel), "Prepare file");
            ASSERT_EQ(d_.fileRequests.size(), 1u);
            // The Prepare file dialog starts in Pictures under the test directory; the empty last
            // part gives a trailing separator.
            EXPECT_EQ(d_.fileRequests[0].startFolder, dir_.path() / "Pictures" / "");
            d_.Click(kNext);
            EXPECT_EQ(d_.GetText(kSourceLine), "Prepare file");
        },
        [&] {
            d_.Click(kNext);
            EXPECT_EQ(page(), gen::kPageTransfer);
            // Cancel stays disabled while a file is prepared.
            EXPECT_FALSE(d_.IsEnabled(kCancel));
            // The dialog recorded 500 ms as the generation timer's delay instead of waiting it
            // out.
            EXPECT_EQ(d_.timerDelays[kGenerationTimer], std::chrono::milliseconds(500));
        },
        [&] { ExpectFinishedPage(); },
    };
    (void)wizard_->Run();
    EXPECT_EQ(BoxTexts().size(), 1u);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, expected);
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectPassphrasesKept();
    ExpectArchived(newPad);
    // The dialog thread showed the stages' progress on the way.
    EXPECT_EQ(d_.At(kProgress).position, 98);
    EXPECT_EQ(d_.GetText(kInfo1), "98%");
    // Positions only rise, and more than five changes were seen across the stages.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GT(percents.size(), 5u);
}

TEST_F(WizardTest, ClosingDuringFilePreparationCancelsSilently) {
    const auto media = WriteSourceFile("photo.jpg", SeededBytes(32, 100000));
    bool closed = false;
    d_.onEveryPump = [&] {
        // Close is pressed once, as soon as the scrawler has started on the transfer page.
        if (!closed && page() == gen::kPageTransfer && program().scrawler->IsStarted()) {
            closed = true;
            d_.Close();
        }
    };
    d_.script = Then(ToSummaryWithFile(kMenuPrepare, media), {
        [&] { d_.Click(kNext); },
        [&] {
            EXPECT_TRUE(closed);
            // Closing during preparation returns to the summary without ending the wizard and
            // without showing any box.
            EXPECT_EQ(page(), gen::kPageSummary);
            EXPECT_TRUE(d_.IsEnabled(kNext));
            EXPECT_FALSE(state().busy);
        },
    });
    EXPECT_EQ(wizard_->Run(), -1);
    EXPECT_EQ(BoxTexts().size(), 1u);  // the security question, nothing else
    ExpectHostUnchanged();
    EXPECT_TRUE(program().padBuffer.empty());
}

TEST_F(WizardTest, DoubleNextOnTheSummaryStartsOneGeneration) {
    const std::vector<uint8_t> random = SeededBytes(23, kVariant1Size);
    const auto file = WriteSourceFile("random.bin", random);
    int timerFirings = 0;
    d_.script = Then(ToSummaryWithFile(kMenuActivate, file), {
        [&] {
            d_.Click(kNext);
            // The dialog refuses the disabled button; the direct OnCommand goes around that check,
            // yet only one generation starts.
            d_.Click(kNext);  // disabled by now
            wizard_->OnCommand(kNext, Notification::kClicked);  // and if it got through anyway
            EXPECT_EQ(page(), gen::kPageTransfer);
            EXPECT_TRUE(state().timerArmed);
            // FireTimers returns how many timers fired. Exactly one was armed, and a second call
            // finds none left.
            timerFirings = d_.FireTimers();
            EXPECT_EQ(d_.FireTimers(), 0);
        },
    });
    (void)wizard_->Run();
    EXPECT_EQ(timerFirings, 1);
    EXPECT_EQ(page(), gen::kPageFinished);
    EXPECT_EQ(BoxTexts().size(), 1u);
    // The single generation installed the renewed tail.
    EXPECT_TRUE(CurrentPad() == RenewedTail(oldPad_, random));
}

TEST_F(WizardTest, CloseBeforeTheTransferBeginsReturnsToTheSummary) {
    const auto file = WriteSourceFile("random.bin", SeededBytes(26, kVariant1Size));
    d_.script = Then(ToSummaryWithFile(kMenuActivate, file), {
        [&] {
            d_.Click(kNext);
            // The transfer page has armed the generation timer, but it has not fired yet.
            ASSERT_TRUE(d_.TimerArmed(kGenerationTimer));
            d_.Close();
            // Close disarms the timer and goes back to the summary instead of ending the wizard.
            EXPECT_FALSE(d_.TimerArmed(kGenerationTimer));
            EXPECT_EQ(page(), gen::kPageSummary);
            EXPECT_TRUE(d_.IsEnabled(kNext));
            EXPECT_FALSE(state().busy);
        },
    });
    EXPECT_EQ(wizard_->Run(), -1);
    EXPECT_EQ(BoxTexts().size(), 1u);
    ExpectHostUnchanged();
}

TEST_F(WizardTest, FailedInstallationCanBeTriedAgain) {
    const std::vector<uint8_t> random = SeededBytes(27, kVariant1Size);
    const auto file = WriteSourceFile("random.bin", random);
    const auto phr = hostFolder_ / "vel.phr";
    // The passphrase file is moved aside here and restored inside the script, so the retry writes
    // to its usual path.
    const auto saved = dir_.path() / "vel.phr.saved";
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] { ChooseFile(kMenuActivate, file); },
        [&] {
            d_.Click(kNext);
            // A folder where the passphrase file must be written.
            std::filesystem::rename(phr, saved);
            std::filesystem::create_directories(phr / "in-the-way");
        },
        [&] { d_.Click(kNext); },
        [&] {
            EXPECT_EQ(page(), gen::kPageSummary);
            ASSERT_EQ(d_.boxes.size(), 2u);
            // The text is the path, then "Can't save file.", then the system error, separated by
            // bare CRs.
            EXPECT_EQ(d_.boxes[1].text.rfind(phr.string() + "\r\rCan't save file.\r\rSystem error: ", 0),
                      0u)
                << d_.boxes[1].text;
            EXPECT_EQ(d_.boxes[1].flags, MB_ICONERROR);
            // The failed installation empties the PAD buffer, so the retry must read the source
            // again.
            EXPECT_TRUE(program().padBuffer.empty());
            std::filesystem::remove_all(phr);
            std::filesystem::rename(saved, phr);
        },
        // The activated file is read and assessed again for the second try.
        [&] { d_.Click(kNext); },
        [&] { ExpectFinishedPage(); },
    };
    (void)wizard_->Run();
    // Two boxes overall: the security question and the one failure.
    EXPECT_EQ(d_.boxes.size(), 2u);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, random);
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectPassphrasesKept();
    ExpectArchived(newPad);
}

TEST_F(WizardTest, FailedBackupOfTheNewPadIsRetriedOnFinish) {
    const std::vector<uint8_t> random = SeededBytes(24, kVariant1Size);
    const auto file = WriteSourceFile("random.bin", random);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, random);
    // Blocked before Run(), at the name the new PAD's hash will take in the archive.
    const auto blocker = BlockBackupOf(newPad);
    const std::string failure = "The backup copy of the new PAD file failed.\r\n\r\n"
                                "Can't create folder.\r\n\r\n" + blocker.string();
    d_.script = Then(ToSummaryWithFile(kMenuActivate, file), {
        [&] { d_.Click(kNext); },
        [&] {
            ExpectFinishedPage();
            // The PAD is installed and page 5 shows even though its copy failed; the pending flag
            // records the failed copy.
            EXPECT_TRUE(state().newPadBackupPending);
            ASSERT_EQ(d_.boxes.size(), 2u);
            EXPECT_EQ(d_.boxes[1].text, failure);
            EXPECT_EQ(d_.boxes[1].flags, MB_ICONWARNING);
            // OK retries the copy. It fails again with the same text, and the wizard stays open.
            d_.Click(kNext);
            EXPECT_FALSE(d_.endResult.has_value());
            ASSERT_EQ(d_.boxes.size(), 3u);
            EXPECT_EQ(d_.boxes[2].text, failure);
        },
        [&] {
            // With the blocker gone, the next OK makes the copy and ends the wizard with
            // kFinished.
            std::filesystem::remove(blocker);
            d_.Click(kNext);
        },
    });
    EXPECT_EQ(wizard_->Run(), wizard::kFinished);
    EXPECT_EQ(d_.boxes.size(), 3u);
    // The new PAD is installed whatever became of its copy.
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectArchived(newPad);
}

TEST_F(WizardTest, OkAndCloseWaitWhileTheNewPadIsBackedUp) {
    const std::vector<uint8_t> random = SeededBytes(24, kVariant1Size);
    const auto file = WriteSourceFile("random.bin", random);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, random);
    const auto blocker = BlockBackupOf(newPad);
    // The backup keeps its real minimum duration, so page 5 shows while it runs.
    program().timing.newPadBackupMinimum = GenerationTiming{}.newPadBackupMinimum;
    // OK and the close box, pressed as soon as page 5 shows while the backup
    // of the new PAD still runs.
    bool pressed = false;
    // OK and Close are pressed once, on the first pump that shows page 5 while the step is still
    // busy.
    d_.onEveryPump = [&] {
        if (!pressed && page() == gen::kPageFinished && state().busy) {
            pressed = true;
            d_.Click(kNext);
            d_.Close();
        }
    };
    d_.script = Then(ToSummaryWithFile(kMenuActivate, file), {
        [&] { d_.Click(kNext); },
        [&] {
            EXPECT_TRUE(pressed);
            // Still open, and the failed backup is known, so Finish retries it.
            EXPECT_FALSE(d_.endResult.has_value());
            ExpectFinishedPage();
            EXPECT_TRUE(state().newPadBackupPending);
            std::filesystem::remove(blocker);
            d_.Click(kNext);
        },
    });
    EXPECT_EQ(wizard_->Run(), wizard::kFinished);
    ExpectArchived(newPad);
}

TEST_F(WizardTest, FirstPassphraseRefusalsAndCancel) {
    // A minimum length of 8 makes the second answer too short.
    program().phraseMinLen = 8;
    const auto file = WriteSourceFile("random.bin", SeededBytes(25, kVariant2Size));
    using Answer = std::optional<std::pair<std::string, std::string>>;
    // Answers in prompt order: a mismatch, a too-short phrase, 65 characters (over the limit of
    // 64), a phrase refused as Unicode, and then a cancelled prompt.
    d_.passphraseAnswers = {
        Answer{{"one secret", "two secret"}},
        Answer{{"short", "short"}},
        Answer{{std::string(65, 'x'), std::string(65, 'x')}},
        Answer{{"snowman \xE2\x98\x83!", "snowman \xE2\x98\x83!"}},
        std::nullopt,
    };
    d_.script = {
        [&] { d_.Click(kVariant2); },
        [&] { d_.Click(kNext); },
        [&] { ChooseFile(kMenuActivate, file); },
        [&] { d_.Click(kNext); },
        [&] {
            d_.Click(kNext);
            // Cancelling the prompt returns to the summary without arming the generation timer.
            EXPECT_EQ(page(), gen::kPageSummary);
            EXPECT_FALSE(d_.TimerArmed(kGenerationTimer));
        },
    };
    (void)wizard_->Run();
    // Each refusal prompts again, so four refusals plus the cancel make five prompts.
    EXPECT_EQ(d_.passphrasePrompts.size(), 5u);
    std::vector<std::string> refusals = BoxTexts();
    ASSERT_FALSE(refusals.empty());
    refusals.erase(refusals.begin());  // the security question
    const std::vector<std::string> expected = {
        "The two entries do not match.",
        "The passphrase must be at least 8 characters long!",
        "The maximum number of 64 characters entered.",
        "The passphrase contains characters in Unicode format.\r\n\r\n"
        "This is not supported in this program version.",
    };
    EXPECT_EQ(refusals, expected);
    ExpectHostUnchanged();
    // Nothing was written, and no passphrase is left in the program.
    EXPECT_TRUE(program().firstPassphrase.Empty());
}

TEST_F(WizardTest, HardwareGeneratorThroughTheSimulator) {
    tools::GeneratorSim sim;
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    cCOMrecording& generator = *program().generator;
    // The started simulator is the only candidate port, so Build() preselects it.
    generator.SetPortCandidates({sim.SlavePath()});

    // Once every byte is in, a Cancel is asked about and then ignored.
    bool pressedWhenComplete = false;
    // Cancel is pressed once, when every requested byte has arrived. The queued Yes answers the
    // question, yet the generation still goes on to page 5.
    d_.onEveryPump = [&] {
        if (!pressedWhenComplete && page() == gen::kPageTransfer &&
            generator.RequestedCount() > 0 &&
            generator.ReceivedCount() == generator.RequestedCount()) {
            pressedWhenComplete = true;
            d_.boxAnswers.push_back(IDYES);
            d_.Click(kCancel);
        }
    };
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] { d_.Click(kSourceHardware); },
        [&] {
            d_.Click(kNext);
            // The port, followed by the default settings.
            EXPECT_EQ(d_.GetText(kSourceValue), sim.SlavePath() + ", 256000,8,N,1");
        },
        [&] { d_.Click(kNext); },
        [&] { ExpectFinishedPage(); },
    };
    (void)wizard_->Run();
    EXPECT_TRUE(pressedWhenComplete);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Cancel current process?");
    EXPECT_EQ(d_.boxes[1].flags, 0x34u);
    // The source line names the device that the simulator reported.
    EXPECT_EQ(d_.GetText(kSourceLine),
              "Hardware connected to serial interface (Keymill generator simulator, 1.0)");
    EXPECT_EQ(d_.GetText(kInfo2), "1,097,728 Bytes");
    EXPECT_EQ(d_.GetText(kInfo1), "");
    // At the end Info1 is empty and the progress bar stands at 100.
    EXPECT_EQ(d_.At(kProgress).position, 100);

    const std::vector<uint8_t> stream = sim.Stream();
    // The simulator's stream is exactly the Variant 1 size and becomes the renewed tail.
    ASSERT_EQ(stream.size(), static_cast<std::size_t>(kVariant1Size));
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, stream);
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectPassphrasesKept();
    ExpectArchived(newPad);
    const std::vector<std::string> commands = sim.Commands();
    // The generator was started with "#rnd go#". The last command sent was "#rnd stop#", and the
    // port was closed after it.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "#rnd go#"), commands.end());
    EXPECT_EQ(commands.back(), "#rnd stop#");
    EXPECT_FALSE(generator.IsOpen());
}

TEST_F(WizardTest, HardwareHandshakeRefusalReturnsToTheSummary) {
    tools::GeneratorSimConfig config;
    // The simulator answers the device-name query with an error, so the handshake fails.
    config.replies["#devname#"] = tools::ReplyStyle::kError;
    tools::GeneratorSim sim(config);
    std::string error;
    ASSERT_TRUE(sim.Open(error)) << error;
    sim.Start();
    program().generator->SetPortCandidates({sim.SlavePath()});
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] { d_.Click(kSourceHardware); },
        [&] { d_.Click(kNext); },
        [&] { d_.Click(kNext); },
    };
    (void)wizard_->Run();
    EXPECT_EQ(page(), gen::kPageSummary);
    ASSERT_EQ(d_.boxes.size(), 2u);
    // The refusal shows catalogue text 53 as an error box, and the wizard is back on the summary.
    EXPECT_EQ(d_.boxes[1].text, program().Text(53));
    EXPECT_EQ(d_.boxes[1].flags, MB_ICONERROR);
    // Closed, so a second try opens the port afresh.
    EXPECT_FALSE(program().generator->IsOpen());
    ExpectHostUnchanged();
    EXPECT_TRUE(program().padBuffer.empty());
}

TEST_F(WizardTest, SoundCardThroughAlsaCapture) {
    const std::vector<uint8_t> noise = SeededBytes(41, kVariant1Size);
    // For this scope, capture is routed to a file holding the noise bytes.
    test::AlsaTestHome home(test::NoiseSpelling(noise));
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] { d_.Click(kSourceSound); },
        [&] {
            d_.Click(kNext);
            EXPECT_EQ(d_.GetText(kSourceLine), "Sound card");
        },
        [&] { d_.Click(kNext); },
        [&] { ExpectFinishedPage(); },
    };
    (void)wizard_->Run();
    EXPECT_EQ(BoxTexts().size(), 1u);
    // The recorded bytes are mixed in place before they become the PAD.
    std::vector<uint8_t> mixed = noise;
    cVelHash hash;
    ASSERT_EQ(hash.MixingPad(mixed), 0);
    const std::vector<uint8_t> newPad = RenewedTail(oldPad_, mixed);
    EXPECT_TRUE(CurrentPad() == newPad);
    ExpectPassphrasesKept();
    ExpectArchived(newPad);
    EXPECT_EQ(d_.GetText(kInfo2), "1,097,728 Bytes");
}

TEST_F(WizardTest, CancelDuringRecordingAsksAndStops) {
    const std::vector<uint8_t> noise = SeededBytes(42, kVariant1Size);
    test::AlsaTestHome home(test::NoiseSpelling(noise));
    int presses = 0;
    // The first Cancel is answered No and the recording goes on; the second is answered Yes and
    // stops it.
    d_.onEveryPump = [&] {
        if (presses < 2 && page() == gen::kPageTransfer && program().recorder->ProducedCount() > 0) {
            d_.boxAnswers.push_back(presses == 0 ? IDNO : IDYES);
            ++presses;
            d_.Click(kCancel);
        }
    };
    d_.script = Then(ToSummaryWithSound(), {
        [&] { d_.Click(kNext); },
        [&] {
            EXPECT_EQ(page(), gen::kPageSummary);
            // Back on the summary, Cancel is enabled again.
            EXPECT_TRUE(d_.IsEnabled(kCancel));
        },
    });
    (void)wizard_->Run();
    EXPECT_EQ(presses, 2);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 3u);  // the security question and two Cancel questions, no failure
    EXPECT_EQ(boxes[1], "Cancel current process?");
    EXPECT_EQ(boxes[2], "Cancel current process?");
    // The recording stopped before the full Variant 1 size was produced.
    EXPECT_LT(program().recorder->ProducedCount(), kVariant1Size);
    ExpectHostUnchanged();
    EXPECT_TRUE(program().padBuffer.empty());
}

TEST_F(WizardTest, SoundFailuresReturnToTheSummary) {
    // A flat line is stopped by the health tests while it is recorded.
    {
        // 10,000 zero bytes trip the health tests, which show catalogue text 102. This scenario
        // uses its own dialog and wizard, so d_ is still unused for the next one.
        test::AlsaTestHome home(test::NoiseSpelling(std::vector<uint8_t>(10000, 0)));
        ScriptedDialog flatDialog;
        Wizard flatWizard(program(), flatDialog);
        flatDialog.script = {
            [&] { flatDialog.Click(kNext); },
            [&] { flatDialog.Click(kSourceSound); },
            [&] { flatDialog.Click(kNext); },
            [&] { flatDialog.Click(kNext); },
        };
        (void)flatWizard.Run();
        ASSERT_EQ(flatDialog.boxes.size(), 2u);
        EXPECT_EQ(flatDialog.boxes[1].text, program().Text(102));
        EXPECT_LT(program().recorder->ProducedCount(), kVariant1Size);
        ExpectHostUnchanged();
    }

    // Noise that passes the health tests but has a skewed mean (the values
    // 0 to 99 in turn) fails the preliminary assessment: nothing is mixed or
    // written.
    std::vector<uint8_t> flat(kVariant1Size);
    for (std::size_t i = 0; i < flat.size(); ++i) {
        flat[i] = static_cast<uint8_t>(i % 100);
    }
    cPADanalyzer analyzer;
    // The expected verdict is computed here. Analyze returns 0 and CheckPreliminary returns a
    // negative number, which the box text must carry.
    ASSERT_EQ(analyzer.Analyze(flat), 0);
    const Status verdict = analyzer.CheckPreliminary();
    ASSERT_LT(verdict, 0);
    {
        test::AlsaTestHome home(test::NoiseSpelling(flat));
        d_.script = {
            [&] { d_.Click(kNext); },
            [&] { d_.Click(kSourceSound); },
            [&] { d_.Click(kNext); },
            [&] { d_.Click(kNext); },
        };
        (void)wizard_->Run();
    }
    EXPECT_EQ(page(), gen::kPageSummary);
    ASSERT_EQ(d_.boxes.size(), 2u);
    // The verdict number is appended directly to the message, with no separator.
    EXPECT_EQ(d_.boxes[1].text,
              "The preliminary statistical distribution of the random numbers is bad." +
                  std::to_string(verdict));
    EXPECT_EQ(d_.boxes[1].flags, MB_ICONERROR);
    ExpectHostUnchanged();

    // No capture device: the recording cannot start.
    auto missing = test::AlsaTestHome::MissingDevice();
    ScriptedDialog again;
    Wizard second(program(), again);
    again.script = {
        [&] { again.Click(kNext); },
        [&] { again.Click(kSourceSound); },
        [&] { again.Click(kNext); },
        [&] { again.Click(kNext); },
    };
    (void)second.Run();
    // Reads the second wizard's state, not the fixture's.
    EXPECT_EQ(second.Driver().State().page, gen::kPageSummary);
    ASSERT_EQ(again.boxes.size(), 2u);
    EXPECT_EQ(again.boxes[1].text, "The recording could not be started.");
    EXPECT_EQ(again.boxes[1].flags, MB_ICONERROR);
    ExpectHostUnchanged();
    EXPECT_TRUE(program().padBuffer.empty());
}

TEST_F(WizardTest, AudioDevicesStartsTheSoundSettings) {
    // Shortens the time the settings program is given to run.
    wizard_->SetSoundSettingsDuration(std::chrono::milliseconds(50));
    bool lockedMeanwhile = false;
    d_.script = {
        [&] { d_.Click(kNext); },
        [&] {
            d_.Click(kSourceSound);
            // The first command cannot start; the second, "true", can, so no warning box appears.
            wizard_->SetSoundSettingsCommands({{"keymill-no-such-program"}, {"true"}});
            // The flag is overwritten on every pump, so after the click it holds the last pump's
            // view: all listed controls disabled and the state busy.
            d_.onEveryPump = [&] {
                lockedMeanwhile = !d_.IsEnabled(kAudioDevices) && !d_.IsEnabled(kNext) &&
                                  !d_.IsEnabled(kBack) && !d_.IsEnabled(kCancel) &&
                                  !d_.IsEnabled(kSourceFile) && state().busy;
            };
            d_.Click(kAudioDevices);
            // Cleared so the later steps' pumps leave the flag alone.
            d_.onEveryPump = nullptr;
            EXPECT_TRUE(lockedMeanwhile);
            EXPECT_TRUE(d_.IsEnabled(kAudioDevices));
            EXPECT_TRUE(d_.IsEnabled(kNext));
            EXPECT_FALSE(state().busy);
            EXPECT_EQ(d_.boxes.size(), 1u);
        },
        [&] {
            // With only the missing program left, the wizard shows the unavailable warning.
            wizard_->SetSoundSettingsCommands({{"keymill-no-such-program"}});
            d_.Click(kAudioDevices);
            ASSERT_EQ(d_.boxes.size(), 2u);
            EXPECT_EQ(d_.boxes[1].text, SoundSettingsUnavailableText(C_LANGUAGE::kEnglish));
            EXPECT_EQ(d_.boxes[1].flags, MB_ICONWARNING);
        },
    };
    (void)wizard_->Run();
    // The unavailable text differs between English and German.
    EXPECT_NE(SoundSettingsUnavailableText(C_LANGUAGE::kGerman),
              SoundSettingsUnavailableText(C_LANGUAGE::kEnglish));
}

}  // namespace
}  // namespace keymill
