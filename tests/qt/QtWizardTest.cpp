// The wizard on real widgets: a few whole runs clicked through the window the
// way a user would (mouse clicks at the controls' places, keys to the focused
// control), with only the blocking system dialogs answered by the test. The
// controller's behaviour in detail is tested headless; these runs prove that
// the widgets carry it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <thread>

#include "app/Language.h"
#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "platform/qt/QtDialog.h"
#include "platform/qt/QtText.h"
#include "tests/app/WizardFixture.h"
#include "tests/app/WizardPageControls.h"
#include "tests/app/WizardWalks.h"
#include "tests/app/WizardWindow.h"
#include "tests/qt/QtPrinters.h"
#include "tests/sources/AlsaTestHome.h"
#include "tools/GeneratorSim.h"

namespace keymill::test {
namespace {

using namespace wiz;
using qt::QtDialog;

struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString yesText;  // the Yes button's text, in Qt's own words
};

class QtWizardTest : public HostProgramTest, public WizardWindow {
protected:
    void SetUp() override {
        HostProgramTest::SetUp();
        Fresh();
    }

    void Fresh() override {
        dialog_ = std::make_unique<QtDialog>();
        QtDialog::Seams& seams = dialog_->seams;
        seams.runChild = [this](QDialog& d) { return AnswerChild(d); };
        seams.runMenu = [this](QMenu& menu) -> QAction* {
            if (menuChoices_.empty()) {
                return nullptr;
            }
            const int command = menuChoices_.front();
            menuChoices_.pop_front();
            return menu.findChild<QAction*>(QStringLiteral("menu_%1").arg(command));
        };
        seams.openUrl = [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
    }

    int AnswerChild(QDialog& d) {
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            boxes_.push_back({box->text(), box->windowTitle(), box->icon(),
                              box->standardButton(box->defaultButton()),
                              yes != nullptr ? yes->text() : QString()});
            // A user reads a question before answering; the wizard waits meanwhile.
            std::this_thread::sleep_for(boxDelay_);
            QMessageBox::StandardButton answer =
                box->button(QMessageBox::Yes) != nullptr ? QMessageBox::Yes : QMessageBox::Ok;
            if (!boxAnswers_.empty()) {
                answer = boxAnswers_.front();
                boxAnswers_.pop_front();
            }
            box->button(answer)->click();
            return box->result();
        }
        if (auto* files = qobject_cast<QFileDialog*>(&d)) {
            fileFilters_.push_back(files->nameFilters());
            fileFolders_.push_back(files->directory().absolutePath());
            if (files_.empty()) {
                return QDialog::Rejected;
            }
            files->selectFile(qt::PathToQt(files_.front()));
            files_.pop_front();
            return QDialog::Accepted;
        }
        if (d.objectName() == QStringLiteral("passphrase_dialog")) {
            ++passphrasePrompts_;
            if (passphrasePrompts_ > passphraseAnswers_) {
                return QDialog::Rejected;
            }
            for (const char* name : {"passphrase_entry", "passphrase_confirmation"}) {
                auto* field = d.findChild<QLineEdit*>(QString::fromLatin1(name));
                field->setFocus();
                field->insert(passphrase_);  // as typed; the test keys know no umlauts
            }
            passphraseCount_ = d.findChild<QLabel*>(QStringLiteral("passphrase_count"))->text();
            d.accept();
            return d.result();
        }
        ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
        return QDialog::Rejected;
    }

    int32_t Run(const std::function<void()>& script) override {
        bool started = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (started || !Window()->isVisible()) {
                return;
            }
            started = true;
            poll.stop();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(Window()));
            script();
            if (Window()->isVisible()) {
                ADD_FAILURE() << "the script left the wizard open";
                dialog_->End(-99);
            }
        });
        poll.start();
        return RunWizard(program(), *dialog_);
    }
    void AnswerBrowseWith(const std::filesystem::path& file) override {
        menuChoices_ = {kMenuActivate};
        files_ = {file};
    }

    QWidget* Window() const { return dialog_->Window(); }
    QWidget* W(ControlId id) const { return dialog_->Widget(id); }
    // The transfer has ended and the summary shows again.
    bool BackOnTheSummary() const { return Shown(kSourceLine) && !Shown(kProgress); }
    bool Shown(ControlId id) const override { return W(id)->isVisible(); }
    bool Enabled(ControlId id) const override { return W(id)->isEnabled(); }
    bool Checked(ControlId id) const override {
        return qobject_cast<QAbstractButton*>(W(id))->isChecked();
    }
    std::string Title() const override {
        return qobject_cast<QGroupBox*>(W(kHeader))->title().toStdString();
    }
    std::string TextOf(ControlId id) const override {
        QWidget* w = W(id);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            return label->text().toStdString();
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            return button->text().toStdString();
        }
        return qobject_cast<QLineEdit*>(w)->text().toStdString();
    }
    QComboBox* List(ControlId id) const { return qobject_cast<QComboBox*>(W(id)); }
    int ListCount(ControlId id) const override { return List(id)->count(); }
    int ListSelection(ControlId id) const override { return List(id)->currentIndex(); }
    std::vector<ShownBox> Boxes() const override {
        std::vector<ShownBox> shown;
        for (const SeenBox& box : boxes_) {
            shown.push_back({box.caption.toStdString(), box.text.toStdString()});
        }
        return shown;
    }

    // A mouse click where the user would click: on the window at the control's
    // place, so only what is shown, enabled and on top receives it. Option
    // buttons are clicked on their round indicator.
    void Click(ControlId id) override {
        QWidget* w = W(id);
        ASSERT_TRUE(w->isVisible()) << id;
        const bool option = w->inherits("QRadioButton");
        const QPoint local =
            option ? QPoint(std::min(8, w->width() / 2), w->height() / 2) : w->rect().center();
        ASSERT_EQ(Window()->childAt(w->mapTo(Window(), local)), w) << id << " is covered";
        QTest::mouseClick(Window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(Window(), local));
    }
    // The user goes down the list with the Down arrow, one entry a key.
    void Choose(ControlId id, int index) override {
        for (int i = 0; i < ListCount(id) && ListSelection(id) < index; ++i) {
            W(id)->setFocus();
            QTest::keyClick(Window()->windowHandle(), Qt::Key_Down);
        }
        ASSERT_EQ(ListSelection(id), index) << id;
    }
    void CloseBox() override { Window()->close(); }
    // A generator simulator, running, as the only port the wizard offers.
    void OfferGenerator(tools::GeneratorSim& sim) {
        std::string error;
        ASSERT_TRUE(sim.Open(error)) << error;
        sim.Start();
        program().generator->SetPortCandidates({sim.SlavePath()});
    }
    // `step` on every pass of the event loop while `timer` runs, so also
    // inside the acquisition loops.
    static void OnEveryPass(QTimer& timer, const std::function<void()>& step) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, step);
    }
    bool WaitUntil(const std::function<bool()>& done) override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QTest::qWait(5);
        }
        return done();
    }

    std::unique_ptr<QtDialog> dialog_;
    std::deque<QMessageBox::StandardButton> boxAnswers_;
    std::vector<SeenBox> boxes_;
    std::deque<int> menuChoices_;
    std::deque<std::filesystem::path> files_;
    std::vector<QStringList> fileFilters_;
    std::vector<QString> fileFolders_;
    std::chrono::milliseconds boxDelay_{0};
    QString passphraseCount_;
    int passphraseAnswers_ = 1000;  // prompts answered; later ones are cancelled
    std::vector<QUrl> opened_;
    QString passphrase_ = QStringLiteral(u"Grüße aus Köln");
    int passphrasePrompts_ = 0;
};

TEST_F(QtWizardTest, WholeGenerationFromARandomNumberFile) {
    const std::vector<uint8_t> random = SeededBytes(21, kVariant2Size);
    const auto file = WriteSourceFile("random.bin", random);
    AnswerBrowseWith(file);
    const int32_t result = Run([&] {
        ToSummaryOfAWholeFile(*this, file, hostFolder_);
        ASSERT_NO_FATAL_FAILURE(TransferToTheLastPage(*this));
        const std::string message = TextOf(kFinalMessage);
        EXPECT_EQ(message,
                  qt::ToQt(program().Text(31) + "\r\n" + program().Text(32)).toStdString());
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2);
        Click(kBack);
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0], QUrl::fromLocalFile(qt::PathToQt(hostFolder_)));
        EXPECT_TRUE(Shown(kFinalMessage));
        Click(kNext);
    });
    EXPECT_EQ(result, wizard::kFinished);
    EXPECT_FALSE(Window()->isVisible());

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Security question"));
    EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes_[0].defaultButton, QMessageBox::No);
    ASSERT_EQ(fileFilters_.size(), 1u);
    EXPECT_EQ(fileFilters_[0], QStringList({QStringLiteral("All files (*)"),
                                            QStringLiteral("Audio files (*.wav)")}));
    EXPECT_EQ(passphrasePrompts_, 1);
    ExpectWholePadReplacedBy(random);
}

TEST_F(QtWizardTest, PagesShowTheirControlsAndBackAndCancelWork) {
    const WizardPageControls pages;
    const auto file = WriteSourceFile("random.bin", SeededBytes(5, kVariant1Size));
    AnswerBrowseWith(file);
    const int32_t result = Run([&] {
        WalkThePagesAndBack(*this, pages, [&] { Click(kNext); });
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);

    // Cancel on the source and on the summary page ends the wizard as well;
    // the close box ends it outside a transfer.
    CancelAndCloseEndTheWizard(*this, {2, 3, 0}, file, pages);
    ExpectHostUnchanged();
}

TEST_F(QtWizardTest, CancelDuringATransferAsksFirst) {
    AlsaTestHome home(NoiseSpelling(SeededBytes(42, kVariant1Size)));
    int presses = 0;
    // Runs on every pass of the event loop, so also inside the recording loop.
    QTimer presser;
    OnEveryPass(presser, [&] {
        if (presses < 2 && Shown(kProgress) && Enabled(kCancel)) {
            boxAnswers_.push_back(presses == 0 ? QMessageBox::No : QMessageBox::Yes);
            ++presses;
            Click(kCancel);
        }
    });
    const int32_t result = Run([&] {
        ToSummary(*this, kSourceSound);
        presser.start();
        TransferCancelledOnSecondAsking(*this, presses);
    });
    presser.stop();
    EXPECT_EQ(result, wizard::kCancelled);
    ExpectTwoCancelQuestions(*this);
    EXPECT_LT(program().recorder->ProducedCount(), kVariant1Size);
    ExpectHostUnchanged();
}

TEST_F(QtWizardTest, OnlyASinglePortIsPreselected) {
    tools::GeneratorSim first;
    tools::GeneratorSim second;
    std::string error;
    ASSERT_TRUE(first.Open(error)) << error;
    ASSERT_TRUE(second.Open(error)) << error;
    cCOMrecording& generator = *program().generator;

    generator.SetPortCandidates({second.SlavePath()});
    Wizard(program(), *dialog_).Build();
    ASSERT_NO_FATAL_FAILURE(ExpectTheOnlyPortTaken(*this, generator, second.SlavePath()));
    EXPECT_EQ(List(kPortList)->currentText(), QString::fromStdString(second.SlavePath()));

    Fresh();
    generator.SetPort("");
    generator.SetPortCandidates({first.SlavePath(), second.SlavePath()});
    const int32_t result =
        Run([&] { ChooseAmongTwoPorts(*this, generator, first.SlavePath(), second.SlavePath()); });
    EXPECT_EQ(result, wizard::kCancelled);
}

}  // namespace
}  // namespace keymill::test

namespace keymill::test {
namespace {

using namespace wiz;
using qt::QtDialog;

// A dialog user's keys: Enter presses the default button (Next, OK on the last
// page) wherever the focus is, Escape acts as Cancel (with its question during
// a transfer), Tab goes through the page in reading order and never stops in
// a read-only field, and the finished page takes Enter at once.
TEST_F(QtWizardTest, KeyboardWorksAsInADialog) {
    AlsaTestHome home(NoiseSpelling(SeededBytes(43, kVariant1Size)));
    auto key = [&](Qt::Key k) { QTest::keyClick(Window()->windowHandle(), k); };
    int escapes = 0;
    QTimer presser;
    OnEveryPass(presser, [&] {
        if (escapes == 0 && Shown(kProgress) && Enabled(kCancel)) {
            ++escapes;
            key(Qt::Key_Escape);
        }
    });
    boxAnswers_ = {QMessageBox::Yes, QMessageBox::No};  // security question, cancel question
    const int32_t result = Run([&] {
        EXPECT_EQ(QApplication::focusWidget(), W(kNext));
        std::vector<QWidget*> order;
        for (int i = 0; i < 6 && (order.empty() || order.back() != W(kNext)); ++i) {
            key(Qt::Key_Tab);
            order.push_back(QApplication::focusWidget());
        }
        ASSERT_GE(order.size(), 3u);
        EXPECT_EQ(order.back(), W(kNext));
        EXPECT_EQ(order[order.size() - 2], W(kCancel));
        EXPECT_EQ(order.front(), W(kVariant1));
        EXPECT_EQ(std::count(order.begin(), order.end(), W(kLocationField)), 0);

        W(kVariant1)->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(Title(), "Method");
        Click(kSourceSound);
        key(Qt::Key_Return);
        EXPECT_TRUE(Shown(kSourceLine));
        presser.start();
        key(Qt::Key_Return);
        ASSERT_TRUE(WaitUntil([&] { return Shown(kFinalMessage); }));
        presser.stop();
        EXPECT_EQ(QApplication::focusWidget(), W(kNext));
        EXPECT_NE(QApplication::focusWidget(), W(kSourceValue));
        key(Qt::Key_Return);
    });
    EXPECT_EQ(result, wizard::kFinished);
    EXPECT_EQ(escapes, 1);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].text, QStringLiteral("Cancel current process?"));

    // Escape elsewhere is Cancel.
    Fresh();
    EXPECT_EQ(Run([&] {
                  Click(kNext);
                  key(Qt::Key_Escape);
              }),
              wizard::kCancelled);
}

// "Open location" without a file manager says so, in a box.
TEST_F(QtWizardTest, OpenLocationWithoutAFileManagerSaysSo) {
    AlsaTestHome home(NoiseSpelling(SeededBytes(44, kVariant1Size)));
    dialog_->seams.openUrl = [](const QUrl&) { return false; };
    const int32_t result = Run([&] {
        ToSummary(*this, kSourceSound);
        Click(kNext);
        ASSERT_TRUE(WaitUntil([&] { return Shown(kFinalMessage); }));
        boxes_.clear();
        Click(kBack);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("The folder could not be opened:")));
        EXPECT_TRUE(boxes_[0].text.contains(qt::PathToQt(hostFolder_)));
        EXPECT_EQ(boxes_[0].icon, QMessageBox::Warning);
        Click(kNext);
    });
    EXPECT_EQ(result, wizard::kFinished);
}

// Typing past the limit is not cut off unseen: the count shows it, and OK
// gives the message about the limit.
TEST_F(QtWizardTest, ThePassphraseLimitIsSeen) {
    const auto file = WriteSourceFile("random.bin", SeededBytes(45, kVariant2Size));
    AnswerBrowseWith(file);
    passphrase_ = QString(70, QLatin1Char('k'));
    passphraseAnswers_ = 1;  // asked again after the message: cancelled then
    const int32_t result = Run([&] {
        Click(kVariant2);
        Click(kNext);
        Click(kBrowse);
        Click(kNext);
        Click(kNext);                     // the passphrase is asked for here
        EXPECT_TRUE(Shown(kSourceLine));  // still the summary
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);
    EXPECT_EQ(passphraseCount_, QStringLiteral("70 / 64"));
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back().text, QStringLiteral("The maximum number of 64 characters entered."));
    ExpectHostUnchanged();
}

// Qt's own words follow the language Keymill speaks, not the system's.
TEST_F(QtWizardTest, QtsOwnTextsFollowKeymillsLanguage) {
    program().catalogue.SetLanguage(C_LANGUAGE::kGerman);
    Run([&] {
        Click(kVariant2);
        Click(kNext);  // the security question
        Click(kCancel);
    });
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].yesText.remove(QLatin1Char('&')), QStringLiteral("Ja"));

    Fresh();
    program().catalogue.SetLanguage(C_LANGUAGE::kEnglish);
    boxes_.clear();
    Run([&] {
        Click(kVariant2);
        Click(kNext);
        Click(kCancel);
    });
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].yesText.remove(QLatin1Char('&')), QStringLiteral("Yes"));
}

// Without Pictures and Documents the file dialog starts at home, never in
// the installation; the installation's own PAD is not taken without a word.
TEST_F(QtWizardTest, FileDialogStartsAtHomeAndQuestionsTheOwnPad) {
    const std::filesystem::path home = hostFolder_.parent_path().parent_path() / "home";
    std::filesystem::create_directories(home);
    program().host.home = home;
    program().host.pictures = home / "Pictures";
    program().host.documents.clear();
    AnswerBrowseWith(hostFolder_ / "PAD");
    boxAnswers_ = {QMessageBox::Yes, QMessageBox::No};  // security question, own PAD
    const int32_t result = Run([&] {
        Click(kNext);
        Click(kBrowse);
        EXPECT_EQ(TextOf(kFileField), "");
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);
    ASSERT_EQ(fileFolders_.size(), 1u);
    EXPECT_EQ(fileFolders_[0], qt::PathToQt(std::filesystem::canonical(home)));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_TRUE(boxes_[1].text.startsWith(
        QStringLiteral("The chosen file is the current PAD of this installation:")));
    EXPECT_EQ(boxes_[1].defaultButton, QMessageBox::No);
}

// On a screen smaller than the window (1280 x 900 at scale factor 2 leaves
// 640 x 450, less the panels; this one is smaller still) the
// window is fitted to it, with every button inside, rather than clipped.
TEST_F(QtWizardTest, TheWindowFitsASmallScreen) {
    const QRect screen(0, 0, 500, 340);
    dialog_->seams.availableArea = [screen] { return screen; };
    const int32_t result = Run([&] {
        EXPECT_LE(Window()->width(), screen.width());
        EXPECT_LE(Window()->height(), screen.height() - 30);
        for (ControlId id : {kCancel, kBack, kNext, kHeader}) {
            EXPECT_TRUE(Window()->rect().contains(W(id)->geometry())) << id;
        }
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);

    // Where the screen has room, nothing changes.
    Fresh();
    const QSize roomy = [&] {
        QSize size;
        Run([&] {
            size = Window()->size();
            Click(kCancel);
        });
        return size;
    }();
    EXPECT_GT(roomy.width(), screen.width() / 2);
}

// A silent generator keeps the handshake waiting up to 9 s: the window keeps
// working meanwhile and Cancel ends the wait, without an error message.
TEST_F(QtWizardTest, CancelEndsTheHandshakeWithASilentGenerator) {
    tools::GeneratorSimConfig config;
    config.silent = true;
    tools::GeneratorSim sim(config);
    ASSERT_NO_FATAL_FAILURE(OfferGenerator(sim));
    bool pressed = false;
    QTimer presser;
    OnEveryPass(presser, [&] {
        if (!pressed && Shown(kProgress) && Enabled(kCancel)) {
            pressed = true;
            Click(kCancel);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration took{};
    const int32_t result = Run([&] {
        ToSummary(*this, kSourceHardware);
        presser.start();
        Click(kNext);
        ASSERT_TRUE(WaitUntil([&] { return pressed && BackOnTheSummary(); }));
        took = std::chrono::steady_clock::now() - started;
        presser.stop();
        Click(kCancel);
    });
    EXPECT_EQ(result, wizard::kCancelled);
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_EQ(boxes_.size(), 2u);  // the security question and the cancel question
    EXPECT_EQ(boxes_[1].text, QStringLiteral("Cancel current process?"));
    ExpectHostUnchanged();
}

// Cancelled while the generator streams (the stream goes on while the user
// reads the question), the next try works at once: nothing of the old stream
// is taken for the replies of the new handshake.
TEST_F(QtWizardTest, ASecondTryAfterACancelledTransferWorks) {
    tools::GeneratorSimConfig config;
    config.bytesPerSecond = 10000000;
    config.seed = 7;
    tools::GeneratorSim sim(config);
    ASSERT_NO_FATAL_FAILURE(OfferGenerator(sim));
    bool pressed = false;
    QTimer presser;
    OnEveryPass(presser, [&] {
        if (!pressed && Shown(kProgress) && Enabled(kCancel) &&
            program().generator->ReceivedCount() > 0) {
            pressed = true;
            // Long enough for the stream to fill the line's buffers.
            boxDelay_ = std::chrono::milliseconds(50);
            Click(kCancel);
            boxDelay_ = std::chrono::milliseconds(0);
        }
    });
    const int32_t result = Run([&] {
        ToSummary(*this, kSourceHardware);
        presser.start();
        Click(kNext);
        ASSERT_TRUE(WaitUntil([&] { return pressed && BackOnTheSummary(); }));
        presser.stop();
        Click(kNext);
        ASSERT_TRUE(WaitUntil([&] { return Shown(kFinalMessage) || BackOnTheSummary(); }));
        EXPECT_TRUE(Shown(kFinalMessage));
        Click(Shown(kFinalMessage) ? kNext : kCancel);
    });
    EXPECT_EQ(result, wizard::kFinished);
    // The questions only; no "data reception is interrupted".
    for (const SeenBox& box : boxes_) {
        EXPECT_TRUE(box.caption == QStringLiteral("Security question") ||
                    box.text == QStringLiteral("Cancel current process?"))
            << box.text.toStdString();
    }
    EXPECT_EQ(CurrentPad().size(), oldPad_.size());
    EXPECT_NE(CurrentPad(), oldPad_);
}

}  // namespace
}  // namespace keymill::test
