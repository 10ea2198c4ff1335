/*
 * Runs one whole generation from the command line by driving the same wizard a desktop user clicks
 * through. GenerateRun first validates the options, finds the program folder and gathers any
 * passphrase. It then loads the ConsoleDialog with four page steps, a message-box answerer and a
 * pump hook before handing it to RunKeymill. Each step clicks controls and checks which page is
 * now visible, cancelling the wizard when the expected page is not there. The pump hook closes the
 * window on Ctrl-C or a generator time-out, and Observed records why a run ended so Run can print
 * the closing words.
 */
#include "app/cli/CmdGenerate.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <system_error>
#include <vector>

#include "app/GenerationDriver.h"
#include "app/InstanceHolder.h"
#include "app/KeymillMain.h"
#include "app/Language.h"
#include "app/WizardLayout.h"
#include "app/cli/CliSupport.h"
#include "app/cli/Commands.h"
#include "app/cli/ConsoleDialog.h"
#include "app/cli/Interrupt.h"
#include "app/cli/SecretLine.h"
#include "app/cli/TerminalPrompts.h"
#include "host/InstallationSearch.h"
#include "platform/File.h"
#include "platform/Terminal.h"
#include "platform/Utf8Path.h"
#include "sources/ComRecording.h"

namespace keymill::cli {
namespace {

namespace fs = std::filesystem;

// Order matters: ChooseSource passes a name's position here as the row of the wizard's parity
// list, so "odd" selects row 1 and "space" row 4.
constexpr const char* kParityNames[] = {"none", "odd", "even", "mark", "space"};
// Menu answers queued ahead of the Browse click; --activate picks the second, otherwise the first
// is queued.
constexpr int32_t kMenuPrepare = 3001;
constexpr int32_t kMenuActivate = 3002;

// Linear search over the five names. It returns -1 for any other text, which Validate refuses, so
// ChooseSource only ever passes rows 0 to 4.
int ParityIndex(const std::string& name) {
    for (int i = 0; i < 5; ++i) {
        if (name == kParityNames[i]) {
            return i;
        }
    }
    return -1;
}

// What the run observed, for the closing words.
struct Observed {
    // Set by the box answerer whenever the replace question got No; Run prints the "PAD was kept"
    // message for it.
    bool securityDeclined = false;
    // Set by the pump hook when the close was caused by the generator's time-out rather than by
    // Ctrl-C.
    bool timedOut = false;
    // Keeps the pump hook from sending Close more than once.
    bool closeSent = false;
    bool stepFailed = false;
};

// Holds one run's state. The script steps and dialog hooks capture `this`, and they are only
// called while Run is inside RunKeymill, so the object outlives every call.
class GenerateRun {
public:
    // The dialog writes the wizard's texts to the same stream as the error messages and shows more
    // of them with --verbose.
    GenerateRun(const GenerateOptions& o, std::ostream& err)
        : o_(o), err_(err), dialog_(err, o.verbose) {}

    int Run(std::istream& in);

private:
    [[nodiscard]] bool Validate();
    [[nodiscard]] bool FindProgramDir();
    void BuildScript();
    // Clicks Cancel and yields false, so a step can end with a single return; whether the click
    // succeeded is not checked.
    bool Cancel() {
        (void)dialog_.Click(wiz::kCancel);
        return false;
    }
    // Prints the reason with the error prefix, marks the run as failed and cancels the wizard,
    // returning false like Cancel.
    bool Failed(const std::string& why) {
        err_ << kErrorPrefix << why << '\n';
        observed_.stepFailed = true;
        return Cancel();
    }
    [[nodiscard]] bool OnSourcePage() const { return dialog_.IsVisible(wiz::kSourceFile); }
    // The summary page is recognised by the source line being shown while the progress bar, the
    // final message and the source choice are all hidden. If any of those is visible, the wizard
    // is on another page.
    [[nodiscard]] bool OnSummaryPage() const {
        return dialog_.IsVisible(wiz::kSourceLine) && !dialog_.IsVisible(wiz::kProgress) &&
               !dialog_.IsVisible(wiz::kFinalMessage) && !OnSourcePage();
    }
    [[nodiscard]] bool OnFinishedPage() const { return dialog_.IsVisible(wiz::kFinalMessage); }
    // Asks a person at the terminal for the first passphrase, twice, unseen.
    bool AskPassphrase(std::istream& in);
    bool ChooseText(ControlId list, const std::string& text, const std::string& what);
    bool ChooseSource();

    // A reference, not a copy: the options must outlive the run, which RunGenerate guarantees by
    // keeping both on its own stack.
    const GenerateOptions& o_;
    std::ostream& err_;
    ConsoleDialog dialog_;
    Observed observed_;
    bool installationMissing_ = false;
    // Filled by startUp.prepared once start-up has built the program and reset after RunKeymill
    // returns, so the pump hook reads a time-out only during the run.
    cCOMrecording* generator_ = nullptr;
    fs::path programDir_;
};

// Without --program-dir the installation is looked for where the desktop
// program looks; a script cannot answer a question, so several installations
// are listed for the user to name one.
bool GenerateRun::FindProgramDir() {
    // An explicit folder is taken as given. Validate then checks that it exists.
    if (!o_.programDir.empty()) {
        programDir_ = o_.programDir;
        return true;
    }
    const std::vector<fs::path> found = FindTessarinInWinePrefixes(o_.environment);
    // Exactly one installation is used without asking, and its folder is named on the error
    // stream.
    if (found.size() == 1) {
        programDir_ = found.front();
        err_ << "Tessarin found in " << Utf8FromPath(programDir_) << '\n';
        return true;
    }
    // When none is found, the searched prefixes are listed, the first after a space and the rest
    // after commas, e.g. " /a, /b".
    if (found.empty()) {
        err_ << "No Tessarin installation found in the Wine prefixes";
        std::string separator = " ";
        for (const fs::path& prefix : WinePrefixesOf(o_.environment)) {
            err_ << separator << Utf8FromPath(prefix);
            separator = ", ";
        }
        err_ << "; name its folder with --program-dir.\n";
        return false;
    }
    // With several installations nothing is chosen; each folder is listed on its own indented
    // line.
    err_ << "Tessarin is installed in more than one place; name one with --program-dir:\n";
    for (const fs::path& folder : found) {
        err_ << "  " << Utf8FromPath(folder) << '\n';
    }
    return false;
}

// Checks the options in order and stops at the first problem, printing it to err_. All failures
// count as usage errors except a missing installation, which sets installationMissing_ so that Run
// returns 1 instead.
bool GenerateRun::Validate() {
    // Counts the sources given, e.g. --file together with --sound makes 2 and is refused. CLI11
    // already excludes these pairs on the command line, but RunGenerate is public and may receive
    // options built in code.
    int sources = (o_.file.empty() ? 0 : 1) + (o_.port.empty() ? 0 : 1) + (o_.sound ? 1 : 0);
    if (sources != 1) {
        err_ << kErrorPrefix << "Give exactly one source: --file, --port or --sound.\n";
        return false;
    }
    if (o_.activate && o_.file.empty()) {
        err_ << kErrorPrefix << "--activate applies to --file only.\n";
        return false;
    }
    // Also catches the default of 0 when --variant was never set.
    if (o_.variant != 1 && o_.variant != 2) {
        err_ << kErrorPrefix << "The variant must be 1 or 2.\n";
        return false;
    }
    // FindProgramDir has already printed why no folder was chosen.
    if (!FindProgramDir()) {
        // No installation to work for is no mistake on the command line.
        installationMissing_ = true;
        return false;
    }
    if (!FolderExists(programDir_)) {
        err_ << kErrorPrefix << "No such program folder: " << Utf8FromPath(programDir_) << '\n';
        return false;
    }
    // Checked here even though CLI11 restricts the flag, because ChooseSource relies on a valid
    // row index.
    if (ParityIndex(o_.parity) < 0) {
        err_ << kErrorPrefix << "Parity must be none, odd, even, mark or space.\n";
        return false;
    }
    if (o_.stopBits != "1" && o_.stopBits != "1.5" && o_.stopBits != "2") {
        err_ << kErrorPrefix << "Stop bits must be 1, 1.5 or 2.\n";
        return false;
    }
    // Variant 2 needs a passphrase source: either lines on standard input with --passphrase-stdin,
    // or a terminal where Run prompts for it.
    if (o_.variant == 2 && !o_.passphraseStdin && !o_.terminal) {
        err_ << kErrorPrefix
             << "Variant 2 installs a first passphrase: give --passphrase-stdin and write it to "
                "standard input.\n";
        return false;
    }
    return true;
}

// Looks up the item whose text equals `text` and selects it. A missing item or a refused choice
// ends in Failed, e.g. --baud 9600 fails when the list holds no "9600".
bool GenerateRun::ChooseText(ControlId list, const std::string& text, const std::string& what) {
    int index = dialog_.FindListItem(list, text);
    if (index < 0 || !dialog_.Choose(list, index)) {
        return Failed("The " + what + " " + text + " is not offered.");
    }
    return true;
}

// Picks the source on page 2. Validate guarantees exactly one of file, sound and port, so the
// hardware branch at the end is reached only for --port.
bool GenerateRun::ChooseSource() {
    if (!o_.file.empty()) {
        if (!dialog_.Click(wiz::kSourceFile)) {
            return Failed("The file source cannot be chosen.");
        }
        std::error_code ec;
        // The file answer gets an absolute path; if absolute() fails, the path is passed on as
        // given.
        fs::path file = fs::absolute(o_.file, ec);
        // Both answers are queued before Browse is clicked. An empty file field after the click
        // counts as a failure even when the click itself succeeded.
        dialog_.menuAnswers.push_back(o_.activate ? kMenuActivate : kMenuPrepare);
        dialog_.fileAnswers.push_back(ec ? o_.file : file);
        if (!dialog_.Click(wiz::kBrowse) || dialog_.GetText(wiz::kFileField).empty()) {
            return Failed("The file " + Utf8FromPath(o_.file) + " cannot be chosen.");
        }
        return true;
    }
    if (o_.sound) {
        if (!dialog_.Click(wiz::kSourceSound)) {
            return Failed("The sound card cannot be chosen.");
        }
        return true;
    }
    if (!dialog_.Click(wiz::kSourceHardware)) {
        return Failed("The hardware generator cannot be chosen.");
    }
    // The parity text is read from the wizard's own list by row. The later ChooseText therefore
    // matches the list's wording for that row, not the spelling of the option.
    const std::string parity =
        dialog_.ListItemText(wiz::kParityList, ParityIndex(o_.parity));
    // Short-circuits: the first setting that is not offered stops the rest, and Failed has already
    // cancelled the wizard.
    return ChooseText(wiz::kPortList, o_.port, "port") &&
           ChooseText(wiz::kBaudList, std::to_string(o_.baud), "baud rate") &&
           ChooseText(wiz::kDataBitsList, std::to_string(o_.dataBits), "number of data bits") &&
           ChooseText(wiz::kParityList, parity, "parity") &&
           ChooseText(wiz::kStopBitsList, o_.stopBits, "number of stop bits");
}

// Queues one callback per wizard page, in the order the pages appear. Each callback checks
// Interrupted before clicking, so Ctrl-C between pages cancels the wizard instead of advancing it.
void GenerateRun::BuildScript() {
    // Maps the variant to its radio button; Validate has already limited it to 1 or 2.
    const ControlId variant = o_.variant == 1 ? wiz::kVariant1 : wiz::kVariant2;
    auto& script = dialog_.script;
    // Page 1: the variant, then Next (with the security question and the
    // archive's safekeeping of the current PAD).
    script.push_back([this, variant] {
        if (Interrupted()) {
            return Cancel();
        }
        // Selecting the variant must work before Next is worth clicking.
        if (!dialog_.Click(variant)) {
            return Failed("The variant cannot be chosen.");
        }
        (void)dialog_.Click(wiz::kNext);
        // If Next did not reach the source page, for example after a No to the replace question,
        // the step cancels.
        return OnSourcePage() ? true : Cancel();
    });
    // Page 2: the source, then Next (which checks it).
    script.push_back([this] {
        if (Interrupted()) {
            return Cancel();
        }
        // ChooseSource cancels on its own failures, so this step adds no second Cancel.
        if (!ChooseSource()) {
            return false;
        }
        (void)dialog_.Click(wiz::kNext);
        // Next checks the source. Staying on the source page, or landing anywhere but the summary,
        // cancels the wizard.
        return OnSummaryPage() ? true : Cancel();
    });
    // Page 3: Next shows page 4 and arms the timer that runs the generation.
    script.push_back([this] {
        if (Interrupted()) {
            return Cancel();
        }
        (void)dialog_.Click(wiz::kNext);
        // No page check here; the result of the generation is judged by the next step.
        return true;
    });
    // Page 5 after success: OK; back on page 3 after a failure: Cancel.
    script.push_back([this] {
        // Only a finished page reached without Ctrl-C is confirmed. Any other page, such as page 3
        // after a failed generation, is cancelled.
        if (OnFinishedPage() && !Interrupted()) {
            (void)dialog_.Click(wiz::kNext);
            return true;
        }
        return Cancel();
    });
}

// Both prompts go to err_. An empty first entry is refused, but the second only has to be read,
// and the two are handed on as entry and confirmation without being compared here.
bool GenerateRun::AskPassphrase(std::istream& in) {
    SecretText entry;
    SecretText confirmation;
    const SecretLine first = PromptSecretLine(in, err_, "New passphrase: ", entry);
    // kTooLong gets its own message. End of input or any other result counts as no passphrase at
    // all.
    if (first != SecretLine::kRead || entry.empty()) {
        err_ << kErrorPrefix
             << (first == SecretLine::kTooLong ? "The passphrase is too long.\n"
                                               : "No passphrase was given.\n");
        return false;
    }
    const SecretLine second = PromptSecretLine(in, err_, "Repeat the passphrase: ", confirmation);
    if (second != SecretLine::kRead) {
        err_ << kErrorPrefix
             << (second == SecretLine::kTooLong ? "The passphrase is too long.\n"
                                                : "The passphrase was not repeated.\n");
        return false;
    }
    // The secrets are moved into the dialog, which answers the wizard's passphrase fields with
    // them.
    dialog_.SetPassphraseAnswer(std::move(entry), std::move(confirmation));
    return true;
}

// Returns kUsageError for bad options, 1 for a missing installation or any failed, refused or
// cancelled run, and 0 only when the wizard reached its finished page. All dialog hooks are
// installed before RunKeymill starts.
int GenerateRun::Run(std::istream& in) {
    if (!Validate()) {
        // A missing installation is not a command-line mistake, so it gets 1 instead of the usage
        // code.
        return installationMissing_ ? 1 : kUsageError;
    }
    // A terminal with Variant 2 is always prompted, with or without --passphrase-stdin. Otherwise
    // the flag reads lines, even for Variant 1 or on a terminal.
    if (o_.terminal && o_.variant == 2) {
        if (!AskPassphrase(in)) {
            return 1;
        }
    } else if (o_.passphraseStdin) {
        SecretText entry;
        SecretText confirmation;
        const SecretLine first = ReadSecretLine(in, entry);
        // The first line must be read and non-empty; a line that is too long gets its own message.
        if (first != SecretLine::kRead || entry.empty()) {
            err_ << kErrorPrefix
                 << (first == SecretLine::kTooLong ? "The passphrase line is too long.\n"
                                                   : "No passphrase on standard input.\n");
            return 1;
        }
        const SecretLine second = ReadSecretLine(in, confirmation);
        // A second line that is too long is an error, unlike a missing or empty one.
        if (second == SecretLine::kTooLong) {
            err_ << kErrorPrefix << "The confirmation line is too long.\n";
            return 1;
        }
        // E.g. input "abc\n" followed by end of input leaves the confirmation empty, so it becomes
        // a copy of "abc". A failed copy is reported and ends the run.
        if (second != SecretLine::kRead || confirmation.empty()) {
            // Without a second line the first counts for both.
            if (Status s = confirmation.Assign(entry.View()); s != err::kOk) {
                return ReportFailure(err_, s);
            }
        }
        dialog_.SetPassphraseAnswer(std::move(entry), std::move(confirmation));
    }

    // Answers the wizard's message boxes. Only the replace question gets an answer; every other
    // kind gets 0.
    dialog_.boxAnswer = [this, &in](BoxKind kind, std::string_view, std::string_view,
                                    uint32_t) -> int32_t {
        if (kind == BoxKind::kReplaceQuestion) {
            // A person at the terminal answers it; a script answers with --yes.
            const bool yes = o_.answerReplaceQuestion
                                 ? o_.answerReplaceQuestion()
                                 : o_.yes || (o_.terminal && AskYesNo(in, err_, "Replace the PAD?"));
            // Recorded so that Run can explain a cancelled run as a kept PAD.
            observed_.securityDeclined = !yes;
            return yes ? IDYES : IDNO;
        }
        return 0;
    };
    // The bar is drawn only when err_ is the process's own standard error and that stream is a
    // terminal, so a stream passed in by a caller never receives carriage-return redraws.
    dialog_.progressBar = &err_ == &std::cerr && IsTerminal(StandardStream::kError);
    // Without a person at the window, Ctrl-C and a silent generator are what
    // would make one close it.
    dialog_.onPump = [this] {
        // Close is sent once; later pumps do nothing while the wizard winds down.
        if (observed_.closeSent) {
            return;
        }
        // generator_ is null until start-up has prepared the program, so no time-out can be read
        // before then.
        bool timedOut = generator_ != nullptr && generator_->TimedOut() != 0;
        if (Interrupted() || timedOut) {
            // Keeping the time-out apart from Ctrl-C lets Run choose between the reception-failure
            // text and the interruption message.
            observed_.timedOut = timedOut;
            observed_.closeSent = true;
            dialog_.Close();
        }
    };
    BuildScript();

    StartUpOptions startUp;
    std::error_code ec;
    // Start-up gets an absolute folder when one can be formed, else the path as given.
    startUp.programFolder = fs::absolute(programDir_, ec);
    if (ec) {
        startUp.programFolder = programDir_;
    }
    startUp.environment = o_.environment;
    startUp.instanceName = o_.instanceName;
    startUp.frontEnd = std::string(kGenerateFrontEnd);
    startUp.forbidCoreDumps = o_.forbidCoreDumps;
    // Runs once start-up has built the program. It keeps the generator for the pump hook and
    // replaces every timing with the one from the options.
    startUp.prepared = [this](Program& program) {
        generator_ = program.generator.get();
        program.generator->SetTiming(o_.generatorTiming);
        program.scrawler->SetTiming(o_.scrawlerTiming);
        program.timing = o_.timing;
        program.phrFile->SetSeedTiming(o_.phrSeedTiming);
        if (!o_.port.empty()) {
            // The port named on the command line is the one offered, whatever
            // the system's usual device names are.
            program.generator->SetPortCandidates({o_.port});
        }
    };

    // Held for the whole of RunKeymill, so the Interrupted checks in the script steps and the pump
    // hook apply throughout.
    InterruptGuard guard;
    int32_t result = RunKeymill(dialog_, startUp);
    // Cleared as soon as RunKeymill returns, so the run keeps no pointer into the program.
    generator_ = nullptr;

    // Another instance was found and asked to show its window; this run did nothing.
    if (result == kAnotherInstance) {
        err_ << kErrorPrefix
             << "The Keymill wizard is already running for this user; it was asked to show its "
                "window.\n";
        return 1;
    }
    if (result == kAnotherInstanceBusy) {
        return 1;  // the message said who is running
    }
    // Success prints the final message, then the location as "label: value" on a second line.
    if (result == gen::kFinished) {
        err_ << ConsoleText(dialog_.GetText(wiz::kFinalMessage)) << '\n'
             << dialog_.GetText(wiz::kLocationLine) << ": " << dialog_.GetText(wiz::kLocationValue)
             << '\n';
        return 0;
    }
    // A refused start-up ends with 1 and no further words here.
    if (result == kStartUpRefused) {
        return 1;
    }
    // At most one closing reason is printed, in this order of precedence. A failed step has
    // already printed its own message through Failed.
    if (observed_.securityDeclined) {
        err_ << kErrorPrefix
             << (o_.terminal ? "The current PAD was kept.\n"
                             : "The current PAD was kept; --yes answers the security question "
                               "with Yes.\n");
    } else if (observed_.timedOut) {
        // The reception-failure text is taken from the message catalogue, filled and set to
        // English.
        C_LANGUAGE words;
        words.Fill();
        words.SetLanguage(C_LANGUAGE::kEnglish);
        err_ << kErrorPrefix << words.Text(Msg::kReceptionFailed) << '\n';
    } else if (Interrupted()) {
        err_ << kErrorPrefix << "Interrupted; nothing was installed.\n";
    }
    return 1;
}

}  // namespace

// The run lives on this call's stack, so the dialog and every hook last exactly as long as the
// call.
int RunGenerate(const GenerateOptions& options, std::istream& in, std::ostream& err) {
    GenerateRun run(options, err);
    return run.Run(in);
}

// The options sit in a shared_ptr captured by every option lambda and by the callback, so they
// outlive this function until CLI11 parses the arguments and calls back.
void AddGenerateCommand(CLI::App& app, int& exitCode) {
    CLI::App* cmd = app.add_subcommand(
        "generate", "A new PAD for the Tessarin installation in a folder, through the whole wizard");
    auto o = std::make_shared<GenerateOptions>();
    // The folder arrives as UTF-8 text and is converted to a path.
    cmd->add_option_function<std::string>(
        "--program-dir", [o](const std::string& v) { o->programDir = PathFromUtf8(v); },
        "Folder of the Tessarin installation (where vel.exe lies); without it, the one installed "
        "in $WINEPREFIX or ~/.wine");
    // Required and limited to 1 or 2 here; Validate checks the value again for options built in
    // code.
    cmd->add_option("--variant", o->variant,
                    "1: renew the last 1,097,728 bytes and keep the passphrases; 2: replace the "
                    "whole PAD and install a first passphrase")
        ->required()
        ->check(CLI::IsMember({1, 2}));
    CLI::Option* file = cmd->add_option_function<std::string>(
        "--file", [o](const std::string& v) { o->file = PathFromUtf8(v); },
        "Take the randomness from this file");
    // --activate is accepted only together with --file.
    cmd->add_flag("--activate", o->activate,
                  "The file already holds random numbers (or is a WAV recording): use its bytes "
                  "directly instead of preparing it as a multimedia file")
        ->needs(file);
    CLI::Option* port =
        cmd->add_option("--port", o->port, "Serial port of the hardware generator (a device path)");
    CLI::Option* sound = cmd->add_flag("--sound", o->sound, "Record the sound card's noise");
    // The three sources exclude each other, but none is required here; Validate refuses a command
    // that names none of them.
    file->excludes(port)->excludes(sound);
    port->excludes(sound);
    cmd->add_option("--baud", o->baud, "Baud rate")
        ->check(CLI::IsMember({110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000,
                               57600, 115200, 128000, 256000}))
        ->capture_default_str();
    cmd->add_option("--data-bits", o->dataBits, "Data bits")
        ->check(CLI::Range(4, 8))
        ->capture_default_str();
    cmd->add_option("--parity", o->parity, "Parity")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}))
        ->capture_default_str();
    cmd->add_option("--stop-bits", o->stopBits, "Stop bits")
        ->check(CLI::IsMember({"1", "1.5", "2"}))
        ->capture_default_str();
    cmd->add_flag("--yes", o->yes, "Answer the security question before replacing the PAD with Yes");
    cmd->add_flag("--passphrase-stdin", o->passphraseStdin,
                  "Read the first passphrase (Variant 2) from standard input: one line, or two "
                  "lines (entry and confirmation); on a terminal it is asked for, unseen, "
                  "with or without this flag");
    cmd->add_flag("-v,--verbose", o->verbose, "Show every text the wizard shows");
    // The terminal check is made when the subcommand runs, from standard input, so piping a
    // passphrase turns the prompts off.
    cmd->callback([o, &exitCode] {
        o->terminal = IsTerminal(StandardStream::kInput);
        exitCode = RunGenerate(*o, std::cin, std::cerr);
    });
}

}  // namespace keymill::cli
