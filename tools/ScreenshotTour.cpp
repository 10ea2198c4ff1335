// keymill-screenshot-tour OUT_DIR: runs the desktop wizard on a fresh sandbox
// installation, steps through one whole generation (Variant 2 from a
// random-number file) and saves a picture of every page, of page 2 for each
// source, of the security question, the file-mode menu, the quality report and the
// passphrase prompt, each page also with the whole screen around it. The
// language follows the environment (LANGUAGE=de / en), as for the program
// itself. For review only: tools/screenshots.sh runs it on a virtual
// display; it is not installed, and the program itself has no hook for it.

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/KeymillMain.h"
#include "app/Wizard.h"
#include "app/WizardLayout.h"
#include "platform/File.h"
#include "platform/qt/QtDialog.h"
#include "platform/qt/QtText.h"
#include "platform/qt/SystemTranslations.h"
#include "tools/GeneratorSim.h"
#include "tools/Sandbox.h"

namespace {

namespace fs = std::filesystem;
using keymill::ControlId;
using keymill::qt::QtDialog;
using namespace keymill::wiz;

// Lets the event loop run for a while, so what was just shown is painted.
void Settle(int ms = 60) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class Tour {
public:
    Tour(QtDialog& dialog, fs::path out, fs::path randomFile)
        : d_(dialog), out_(std::move(out)), random_(std::move(randomFile)) {
        d_.seams.runChild = [this](QDialog& child) { return Answer(child); };
        d_.seams.runMenu = [this](QMenu& menu) -> QAction* {
            menu.popup(W(kBrowse)->mapToGlobal(W(kBrowse)->rect().bottomLeft()));
            Settle();
            Save(&menu, "menu-file-mode");
            menu.hide();
            return menu.findChild<QAction*>(QStringLiteral("menu_%1").arg(kMenuActivate));
        };
        d_.seams.openUrl = [](const QUrl&) { return true; };
    }

    [[nodiscard]] int Failures() const { return failures_; }

    // Starts the walk once the wizard is on screen.
    void StartWhenShown() {
        auto* poll = new QTimer(d_.Window());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll] {
            if (!d_.Window()->isVisible()) {
                return;
            }
            poll->stop();
            poll->deleteLater();
            Settle(200);
            Walk();
        });
        poll->start();
    }

private:
    QWidget* W(ControlId id) const { return d_.Widget(id); }
    void Press(ControlId id) { qobject_cast<QAbstractButton*>(W(id))->click(); }

    void Save(QWidget* widget, const std::string& name) {
        const fs::path file = out_ / (name + ".png");
        if (!widget->grab().save(keymill::qt::PathToQt(file))) {
            std::cerr << "cannot save " << file.string() << '\n';
            ++failures_;
            return;
        }
        std::cout << file.string() << '\n';
    }
    void SaveWindow(const std::string& name) {
        Settle();
        Save(d_.Window(), name);
        // The whole screen as well: a window too big for it shows as cut off.
        if (QScreen* screen = d_.Window()->screen()) {
            const fs::path file = out_ / (name + "-screen.png");
            if (!screen->grabWindow(0).save(keymill::qt::PathToQt(file))) {
                std::cerr << "cannot save " << file.string() << '\n';
                ++failures_;
            }
        }
    }

    bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Settle(10);
        }
        return done();
    }

    int Answer(QDialog& child) {
        if (auto* box = qobject_cast<QMessageBox*>(&child)) {
            box->show();
            Settle();
            Save(box, "message-box-" + std::to_string(++boxes_));
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            (yes != nullptr ? yes : box->button(QMessageBox::Ok))->click();
            return box->result();
        }
        if (auto* files = qobject_cast<QFileDialog*>(&child)) {
            files->selectFile(keymill::qt::PathToQt(random_));
            return QDialog::Accepted;
        }
        if (child.objectName() == QStringLiteral("passphrase_dialog")) {
            for (const char* name : {"passphrase_entry", "passphrase_confirmation"}) {
                child.findChild<QLineEdit*>(QString::fromLatin1(name))
                    ->insert(QStringLiteral("Tessarin tour"));
            }
            child.show();
            Settle();
            Save(&child, "passphrase");
            child.accept();
            return child.result();
        }
        if (child.objectName() == QStringLiteral("quality_report")) {
            child.show();
            Settle();
            Save(&child, "5-quality-report");
            child.accept();
            return child.result();
        }
        return QDialog::Rejected;
    }

    void Walk() {
        SaveWindow("1-options");
        Press(kVariant2);
        Press(kNext);
        SaveWindow("2-method-file");
        Press(kSourceHardware);
        SaveWindow("2-method-hardware");
        Press(kSourceSound);
        SaveWindow("2-method-sound");
        Press(kSourceFile);
        Press(kBrowse);
        SaveWindow("2-method-file-chosen");
        Press(kNext);
        SaveWindow("3-summary");

        Press(kNext);
        SaveWindow("4-transfer");
        if (!WaitUntil([&] { return W(kFinalMessage)->isVisible(); })) {
            std::cerr << "the generation did not finish\n";
            ++failures_;
            d_.End(-1);
            return;
        }
        SaveWindow("5-finished");
        Press(kQualityReport);
        Press(kNext);
    }

    QtDialog& d_;
    fs::path out_;
    fs::path random_;
    int boxes_ = 0;
    int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: keymill-screenshot-tour OUT_DIR\n";
        return 2;
    }
    keymill::qt::InstallSystemTranslations();
    const fs::path out = argv[1];
    std::error_code ec;
    fs::create_directories(out, ec);

    char pattern[] = "/tmp/keymill-tour-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::cerr << "cannot make a temporary folder\n";
        return 1;
    }
    const fs::path root = pattern;
    keymill::tools::SandboxSpec setup;
    setup.folder = root / "Tessarin";
    std::string error;
    if (keymill::tools::MakeSandbox(setup, error) != 0) {
        std::cerr << error << '\n';
        return 1;
    }
    // A whole PAD's worth of random numbers to activate.
    std::vector<uint8_t> bytes(keymill::tools::kSandboxPadSize);
    std::ifstream("/dev/urandom", std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const fs::path random = root / "random.bin";
    if (keymill::WriteFileAtomically(random, bytes) != 0) {
        std::cerr << "cannot write " << random.string() << '\n';
        return 1;
    }
    // One serial port for the hardware page: the generator simulator's.
    keymill::tools::GeneratorSim port;
    const bool havePort = port.Open(error);

    QtDialog dialog;
    QApplication::setWindowIcon(dialog.Window()->windowIcon());
    Tour tour(dialog, out, random);
    tour.StartWhenShown();
    keymill::StartUpOptions options;
    options.programFolder = setup.folder / "";
    options.instanceName = "keymill-screenshot-tour-" + std::to_string(getpid());
    options.prepared = [&](keymill::Program& program) {
        if (havePort) {
            program.generator->SetPortCandidates({port.SlavePath()});
        }
    };
    const int32_t result = keymill::RunKeymill(dialog, options);
    fs::remove_all(root, ec);
    if (result != keymill::wizard::kFinished || tour.Failures() != 0) {
        std::cerr << "the tour ended with " << result << '\n';
        return 1;
    }
    return 0;
}
